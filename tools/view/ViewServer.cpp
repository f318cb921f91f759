/*
 * Serves the page and its calls over HTTP, turning requests into calls on the camera, the frame
 * store, the save folder and the producer's facts. The constructor registers the handlers; bind()
 * must succeed before serve(), as it sets the port and the host names that requests are checked
 * against on loopback. serve() then blocks until stop() is called from another thread or serving
 * fails. A request passes the check before routing, then has its parameters checked, and only then
 * reaches the camera or the disk. Unusable parameters give 400, and a call that the camera or the
 * save folder refuses gives 422.
 */
#include "tools/view/ViewServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include "tools/PixelFormats.h"
#include "tools/view/BoundedServer.h"
#include "tools/view/PageHtml.h"

namespace ViewTool {
namespace {

using Json = nlohmann::json;

// Bodies of the page's requests are a feature name and value at most; the
// cpp-httplib takes form bodies of up to 8 KiB.
constexpr size_t largestBody = 8 * 1024;
// Both limits count bytes, so a text with multi-byte UTF-8 characters reaches them sooner.
constexpr size_t longestName = 256;
constexpr size_t longestValue = 4096;
// A waiting frame request holds its connection this long at most.
constexpr auto frameWait = std::chrono::milliseconds(1000);
// The header the page sends with every POST: a page of another site cannot
// send it without the browser asking this server first, which it refuses.
constexpr const char* requestHeader = "X-Vantixcam-View";

// The way out for every JSON answer. no-store keeps the browser from showing an old status or
// feature value again.
void reply(httplib::Response& response, const Json& body, int status = 200) {
    response.status = status;
    // Texts from the producer may hold any bytes: invalid UTF-8 is replaced.
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    response.set_header("Cache-Control", "no-store");
}

void replyError(httplib::Response& response, const std::string& message, int status = 400) {
    reply(response, Json{{"ok", false}, {"message", message}}, status);
}

// The message goes out only on failure, so the page can tell the two cases apart by "ok" alone.
Json resultJson(const CallResult& result) {
    Json body{{"ok", result.ok}};
    if (!result.ok) body["message"] = result.message;
    return body;
}

// "" when the text may go to the library as a feature name or value.
std::string checkText(const std::string& what, const std::string& text, size_t longest) {
    // Only a name must not be empty; an empty value passes, so that a text feature can be written
    // as empty.
    if (what == "name" && text.empty()) return "a feature name is needed";
    if (text.size() > longest) return "the " + what + " is longer than " + std::to_string(longest) + " characters";
    // Read as unsigned, so the bytes of UTF-8 characters, 0x80 and up, are not taken for control
    // characters; as signed chars they would be negative and fall below 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return "the " + what + " holds a control character";
    }
    return {};
}

// Reads a whole unsigned number or nothing: "", "-1", "12a" and anything above 64 bits give
// nullopt, and the callers answer 400.
std::optional<uint64_t> parseCount(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

Json statusJson(const CameraStatus& status) {
    Json body{{"acquiring", status.acquiring},       {"frames", status.frames},
              {"lost", status.lost},                 {"frameRate", status.frameRate},
              {"latencyMedianMs", status.latencyMedianMs}, {"latencyMaxMs", status.latencyMaxMs},
              {"lastFrameError", status.lastFrameError}, {"stopReason", status.stopReason}};
    // The size and pixel format are left out of the answer while the camera's status holds no
    // format.
    if (status.format) {
        body["width"] = status.format->width;
        body["height"] = status.format->height;
        body["pixelFormat"] = status.format->pixelFormat;
    }
    return body;
}

}  // namespace

ViewServer::ViewServer(Camera& camera, FrameStore& store, const SaveFolder& saveFolder, bool onLoopback,
                       ProducerFacts& producer)
    : camera_(camera), store_(store), saveFolder_(saveFolder), onLoopback_(onLoopback), producer_(producer),
      server_(std::make_unique<BoundedServer>()) {
    // A larger body is refused by the HTTP library with 413, for which addRefusalReasons() has the
    // text.
    server_->set_payload_max_length(largestBody);
    addRoutes();
    addRefusalReasons();
}

// Defined here, where BoundedServer is a complete type, since destroying the server needs its
// definition.
ViewServer::~ViewServer() = default;

int ViewServer::bind(const std::string& address, int port, std::string* error) {
    // Port 0 lets the system choose, and the chosen port is returned; for a given port the library
    // only says yes or no, so the port itself or -1 stands for that. Either way a result above 0
    // means bound.
    const int bound = port == 0 ? server_->bind_to_any_port(address) : server_->bind_to_port(address, port) ? port : -1;
    if (bound <= 0) {
        *error = "cannot serve on " + address + (port == 0 ? " (any port)" : " port " + std::to_string(port)) +
                 " (in use, or not an address of this machine)";
        return -1;
    }
    server_->widenBacklog();
    // Kept for the Host check, which needs the real port when 0 was asked for.
    port_ = bound;
    // The names a browser on this machine may give in Host: the loopback
    // names and the address the view was told to serve on.
    hostNames_ = {"127.0.0.1", "localhost", "[::1]", address.find(':') != std::string::npos ? "[" + address + "]" : address};
    return bound;
}

// Blocks for as long as the server runs. The result is false when serving ended with a failure,
// which view() weighs against a signal having come.
bool ViewServer::serve() { return server_->listen_after_bind(); }

void ViewServer::stop() { server_->stopServing(); }

void ViewServer::addRoutes() {
    httplib::Server& server = *server_;

    // Runs before any route is looked up, so its refusals hold for unknown paths too. Handled
    // sends the reply made here; Unhandled lets the request go on to its route.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Two Host headers could be judged by one and routed by the other.
        if (request.get_header_value_count("Host") > 1) {
            replyError(response, "a request with more than one Host header");
            return httplib::Server::HandlerResponse::Handled;
        }
        // On loopback, only names of this machine: a site whose name is made
        // to point at 127.0.0.1 (DNS rebinding) does not reach the camera.
        if (onLoopback_) {
            const std::string port = ":" + std::to_string(port_);
            const std::string host = request.get_header_value("Host");
            // With port 8080, "localhost:8080" ends in ":8080" and leaves "localhost", which is in
            // the set. The size test comes first so that the subtractions cannot wrap below zero,
            // and it also refuses a Host that is missing or is nothing but the port.
            const bool known = host.size() > port.size() && host.compare(host.size() - port.size(), port.size(), port) == 0 &&
                               hostNames_.count(host.substr(0, host.size() - port.size())) != 0;
            if (!known) {
                std::string names;
                for (const std::string& name : hostNames_) names += (names.empty() ? "" : ", ") + name;
                replyError(response, "this server answers to " + names + " only", 403);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Holds for every method but GET, so a new route that changes something must not be a GET.
        // A browser's preflight, an OPTIONS request, does not carry the header itself and is
        // refused here, so the browser does not send the POST of another site's page.
        if (request.method != "GET" && request.get_header_value(requestHeader) != "1") {
            replyError(response, std::string("a request without the ") + requestHeader + " header", 403);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        // sizeof gives the page's length only while pageHtml is an array; for a pointer it would
        // be the pointer's size.
        response.set_content(reinterpret_cast<const char*>(pageHtml), sizeof pageHtml, "text/html; charset=utf-8");
        // Scripts and styles run only when they stand in the page itself. Other loads and the
        // page's requests may go to this server only, and images may also come from blob:
        // addresses made in the page.
        response.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob:; "
                                                        "script-src 'unsafe-inline'; style-src 'unsafe-inline'");
    });

    // The newest frame above ?after=N as PNG, waiting a little for one;
    // 204 when none came. X-Frame-Number is the frame's number.
    server.Get("/frame.png", [this](const httplib::Request& request, httplib::Response& response) {
        // Without after= the answer is any frame at all, since frames are numbered from 1. A page
        // that passes the number it got last receives each frame at most once and skips those it
        // was too slow for.
        const auto after = parseCount(request.has_param("after") ? request.get_param_value("after") : "0");
        if (!after) return replyError(response, "after= needs a whole number");
        // Blocks this request's thread for up to frameWait when nothing newer is stored.
        auto frame = store_.newerThan(*after, frameWait);
        response.set_header("Cache-Control", "no-store");
        if (!frame) {
            // An ordinary outcome while the camera is stopped or slow, so no error text goes with
            // it; the page can simply ask again.
            response.status = 204;
            return;
        }
        response.set_header("X-Frame-Number", std::to_string(frame->number));
        response.set_header("X-Pixel-Format", frame->format.pixelFormat);
        const size_t size = frame->png.size();
        // The frame stays alive for the writing; a slow reader holds up only
        // its own thread.
        response.set_content_provider(size, "image/png",
                                      [frame](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // The library may ask for the picture in several pieces,
                                          // each given by offset and length. A false result from
                                          // write, as when the browser has gone, ends the
                                          // transfer.
                                          return sink.write(reinterpret_cast<const char*>(frame->png.data()) + offset,
                                                            length);
                                      });
    });

    server.Get("/api/status", [this](const httplib::Request&, httplib::Response& response) {
        // Gathers the state of four objects one after the other, so the parts may be from slightly
        // different moments.
        Json body = statusJson(camera_.status());
        body["encodeError"] = store_.encodeError();
        body["saving"] = saveFolder_.enabled();
        body["producer"] = producer_.counts();
        reply(response, body);
    });

    server.Get("/api/features", [this](const httplib::Request&, httplib::Response& response) {
        // The names listed by the camera are used only when the producer gave no node map.
        reply(response, producer_.features(camera_.featureNames()));
    });

    server.Get("/api/feature", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("name");
        if (const std::string error = checkText("name", name, longestName); !error.empty()) {
            return replyError(response, error);
        }
        // Only the word "card" is refused; a missing module= means the camera.
        if (request.get_param_value("module") == "card") {
            return replyError(response, "the library reads camera features only; a card feature can be written");
        }
        std::string value;
        const CallResult result = camera_.readFeature(name, &value);
        Json body = resultJson(result);
        if (result.ok) body["value"] = value;
        // 422 tells a feature that the library would not read from a request that was itself
        // malformed, which gets 400.
        reply(response, body, result.ok ? 200 : 422);
    });

    server.Post("/api/feature", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string module = request.get_param_value("module");
        const std::string name = request.get_param_value("name");
        const std::string value = request.get_param_value("value");
        if (module != "camera" && module != "card") return replyError(response, "module= needs camera or card");
        // The name is checked before the value, so with both wrong the message is about the name.
        for (const std::string& error :
             {checkText("name", name, longestName), checkText("value", value, longestValue)}) {
            if (!error.empty()) return replyError(response, error);
        }
        const CallResult result = camera_.writeFeature(module == "card", name, value);
        reply(response, resultJson(result), result.ok ? 200 : 422);
    });

    server.Post("/api/exposure", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string text = request.get_param_value("value");
        double exposure = 0;
        const char* end = text.data() + text.size();
        // from_chars reads a decimal point whatever the locale is, so "12.5" is understood
        // everywhere and "12,5" is refused for its unread rest. It also accepts "inf" and "nan",
        // which is why isfinite is tested below.
        const auto [stop, error] = std::from_chars(text.data(), end, exposure);
        if (text.empty() || error != std::errc() || stop != end || !std::isfinite(exposure)) {
            return replyError(response, "the exposure must be a number, not \"" + text.substr(0, 40) + "\"");
        }
        // The page gets the exposure as the camera call reports it, which may differ from the
        // number sent.
        std::string readBack;
        const CallResult result = camera_.setExposure(exposure, &readBack);
        Json body = resultJson(result);
        if (result.ok) body["value"] = readBack;
        reply(response, body, result.ok ? 200 : 422);
    });

    server.Post("/api/start", [this](const httplib::Request&, httplib::Response& response) {
        const CallResult result = camera_.start();
        reply(response, resultJson(result), result.ok ? 200 : 422);
    });

    server.Post("/api/stop", [this](const httplib::Request&, httplib::Response& response) {
        const CallResult result = camera_.stop();
        reply(response, resultJson(result), result.ok ? 200 : 422);
    });

    // The pixel formats the view shows, and the camera's choice of one.
    server.Get("/api/pixel-format", [this](const httplib::Request&, httplib::Response& response) {
        std::vector<std::string> names;
        for (const auto& format : PixelFormats::all) names.emplace_back(format.name);
        std::string current;
        const CallResult result = camera_.readFeature("PixelFormat", &current);
        Json body = resultJson(result);
        // The list goes out even when the current format cannot be read, so the page can still
        // offer a choice.
        body["formats"] = names;
        if (result.ok) body["value"] = current;
        reply(response, body, result.ok ? 200 : 422);
    });
    server.Post("/api/pixel-format", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string value = request.get_param_value("value");
        // The value is the name of a format, so the shorter limit for names applies.
        if (const std::string error = checkText("value", value, longestName); !error.empty()) {
            return replyError(response, error);
        }
        const CallResult result = camera_.setPixelFormat(value);
        reply(response, resultJson(result), result.ok ? 200 : 422);
    });

    // Saves frame ?frame=N (one the page shows), as ?name= or a name the
    // tool picks.
    server.Post("/api/save", [this](const httplib::Request& request, httplib::Response& response) {
        // A missing frame= reads as an empty text, which parseCount refuses.
        const auto number = parseCount(request.get_param_value("frame"));
        if (!number) return replyError(response, "frame= needs a frame number");
        const std::string name = request.get_param_value("name");
        // Checked ahead of save(), which checks again, so that a bad name gives 400 and not the
        // 422 of a failed save. An empty name skips this and makes save() pick one.
        if (!name.empty()) {
            if (const std::string error = SaveFolder::checkName(name); !error.empty()) {
                return replyError(response, error);
            }
        }
        // The shared pointer keeps the frame whole while it is written, even if the store drops it
        // meanwhile. It holds only the last few frames shown, so a page that waited too long gets
        // 410.
        const auto frame = store_.find(*number);
        if (!frame) return replyError(response, "frame " + std::to_string(*number) + " is no longer kept", 410);
        const SaveResult saved = saveFolder_.save(*frame, name);
        if (!saved.error.empty()) return replyError(response, saved.error, 422);
        reply(response, Json{{"ok", true}, {"file", saved.file}, {"frame", frame->number}});
    });

    // Catches what a handler throws, so the page gets JSON with a reason. Something thrown that is
    // not a std::exception has no text to add and keeps the general message.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string message = "the request failed";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message += std::string(": ") + error.what();
        } catch (...) {
        }
        replyError(response, message, 500);
    });
}

void ViewServer::addRefusalReasons() {
    const httplib::Server::HandlerWithResponse giveReason = [](const httplib::Request& request,
                                                               httplib::Response& response) {
        // The HTTP library calls this for error statuses, those set by the routes included. Their
        // replies already have a body with a better reason, so only empty ones are filled in.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string reason;
        switch (response.status) {
            case 400:
                reason = request.method == "POST" ? "a POST needs a body of form fields with its Content-Length"
                                                  : "the request is malformed";
                break;
            // The path is cut to 200 bytes so that a long one does not come back whole.
            case 404: reason = "no such page or call: " + request.path.substr(0, 200); break;
            case 405: reason = "the call does not take " + request.method; break;
            case 413: reason = "the request is larger than " + std::to_string(largestBody / 1024) + " KiB"; break;
            case 414: reason = "the address is too long"; break;
            case 415: reason = "the body is not of form fields"; break;
            default: reason = "the request is refused (HTTP " + std::to_string(response.status) + ")"; break;
        }
        // Keeps the status that the library chose; without the third argument replyError would
        // turn it into 400.
        replyError(response, reason, response.status);
        return httplib::Server::HandlerResponse::Handled;
    };
    server_->set_error_handler(giveReason);
}

}  // namespace ViewTool
