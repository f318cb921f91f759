// The guard of every test that talks to a fake camera: it must run in a
// network namespace of its own (in-network-namespace.sh), where the only
// interface with an address is the loopback one, so nothing it sends can
// leave the machine.
#pragma once

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <string>

namespace ArvCtiTest {

// The names of the interfaces that are up and are not loopback ones.
inline std::string outsideInterfaces() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "(getifaddrs failed)";
    std::string names;
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if (names.find(entry->ifa_name) == std::string::npos) names += std::string(names.empty() ? "" : ", ") + entry->ifa_name;
    }
    freeifaddrs(list);
    return names;
}

// Skips when not root (no namespace can be made); fails when root and still
// outside a private namespace.
#define ARVCTI_REQUIRE_PRIVATE_NETWORK()                                                                   \
    do {                                                                                                   \
        const std::string outside = ::ArvCtiTest::outsideInterfaces();                                     \
        if (!outside.empty()) {                                                                            \
            if (geteuid() != 0) GTEST_SKIP() << "needs root to run in a private network namespace";        \
            FAIL() << "runs outside a private network namespace (interfaces up: " << outside               \
                   << "); run it through in-network-namespace.sh";                                         \
        }                                                                                                  \
    } while (false)

}  // namespace ArvCtiTest
