// Intercept chains on their own: the order in which the links see
// attachment, detachment and data, and the reference to a destroyed link.
// (Filters on a live connection are exercised with the connection.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TStream.h"
#include "transport/IdIntercept.h"

using platform::TComponent;
using platform::TStream;
using platform::TStringStream;

namespace {

// Two links, near in front of far, whose handlers write their name and the event into one shared
// list. The order of the list is thus the order in which the chain was walked.
struct Chain : ::testing::Test {
    Chain() {
        near.SetNextIntercept(&far);
        for (auto* link : {&near, &far}) {
            const std::string name = link == &near ? "near" : "far";
            link->OnConnect = [this, name](TIdConnectionIntercept*) { seen.push_back(name + " connect"); };
            link->OnDisconnect = [this, name](TIdConnectionIntercept*) { seen.push_back(name + " disconnect"); };
            link->OnReceive = [this, name](TIdConnectionIntercept*, TStream& s) {
                seen.push_back(name + " receive");
                s.Seek(0, platform::soEnd);  // leaves the stream at its end
            };
            link->OnSend = [this, name](TIdConnectionIntercept*, TStream& s) {
                seen.push_back(name + " send");
                s.Seek(0, platform::soEnd);
            };
        }
    }
    TIdConnectionIntercept near, far;
    TComponent connection;
    std::vector<std::string> seen;
};

}  // namespace

// Calls are made on near alone and reach far through the chain. Connecting and outgoing data run
// from near to far, received data and disconnecting from far to near, so what far did last to
// outgoing data is undone first on received data.
TEST_F(Chain, LinksSeeEventsFromTheirEndOfTheChain) {
    near.AttachTo(&connection);
    EXPECT_EQ(near.AttachedConnection(), &connection);
    EXPECT_EQ(far.AttachedConnection(), &connection);

    // Both handlers move the four-byte chunk to position 4, so a position of 0 afterwards can only
    // come from the filter call itself.
    TStringStream chunk("data");
    near.FilterReceived(chunk);
    EXPECT_EQ(chunk.Position(), 0);  // rewound for the next reader
    near.FilterOutgoing(chunk);
    EXPECT_EQ(chunk.Position(), 0);
    near.Detach();
    EXPECT_EQ(near.AttachedConnection(), nullptr);
    EXPECT_EQ(far.AttachedConnection(), nullptr);

    const std::vector<std::string> expected = {"near connect", "far connect",   "far receive",    "near receive",
                                               "near send",    "far send",      "far disconnect", "near disconnect"};
    EXPECT_EQ(seen, expected);
}

// Covers the path on which a link has neither a handler nor a next link.
TEST(Intercept, WithoutHandlersDataPassesUnchanged) {
    TIdConnectionIntercept plain;
    TStringStream chunk("data");
    plain.FilterReceived(chunk);
    plain.FilterOutgoing(chunk);
    EXPECT_EQ(chunk.DataString(), "data");
}

TEST(Intercept, ADestroyedNextLinkIsForgotten) {
    TIdConnectionIntercept near;
    // The next link and the connection are on the heap so that they can die before near does. Near
    // has to drop both pointers at that moment, or the calls below would reach freed memory.
    auto* far = new TIdConnectionIntercept;
    near.SetNextIntercept(far);
    auto* connection = new TComponent;
    near.AttachTo(connection);
    delete far;
    delete connection;
    EXPECT_EQ(near.NextIntercept(), nullptr);
    EXPECT_EQ(near.AttachedConnection(), nullptr);
    TStringStream chunk("x");
    near.FilterReceived(chunk);  // the chain ends here now
    near.Detach();
}
