// Stream packets lost on the way in, as a bad link loses them: an nftables
// rule on this network namespace's input hook drops a share of the UDP
// packets that are neither to nor from the GigE Vision control port (3956),
// so the camera's answers still arrive and its sender sees no error. Only
// inside the private namespace that every camera test runs in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ArvCtiTest {

class PacketLoss {
public:
    // `perThousand` of the stream packets are dropped.
    explicit PacketLoss(int perThousand) {
        const std::string rules = "nft -f - <<'EOF'\n"
                                  "table inet arvcti_test_loss {\n"
                                  "  chain input {\n"
                                  "    type filter hook input priority 0; policy accept;\n"
                                  "    udp sport != 3956 udp dport != 3956 numgen random mod 1000 < " +
                                  std::to_string(perThousand) +
                                  " drop\n"
                                  "  }\n"
                                  "}\n"
                                  "EOF\n";
        active_ = std::system(rules.c_str()) == 0;
        EXPECT_TRUE(active_) << "nft (nftables) could not add the loss rule";
    }
    ~PacketLoss() {
        // The namespace ends with the test program, and its rules with it: a
        // failed delete leaves nothing behind.
        if (active_ && std::system("nft delete table inet arvcti_test_loss") != 0) active_ = false;
    }
    PacketLoss(const PacketLoss&) = delete;
    PacketLoss& operator=(const PacketLoss&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace ArvCtiTest
