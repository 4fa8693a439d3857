#include <gtest/gtest.h>

#include <thread>

#include "SimFixture.h"
#include "link/LinkOwner.h"

namespace vantor::test {
namespace {

using LinkOwnerTest = SimFixture;

// While an operation holds the line, only its worker opens a port; every
// other open is refused with the holder's words, also before the worker has
// begun, and the line is free again once the claim is gone.
TEST_F(LinkOwnerTest, OnlyTheHoldingWorkerOpensAPort) {
    std::optional<LinkClaim> claim = LinkClaim::take("A download is running.");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(LinkClaim::take("another"));
    EXPECT_EQ(linkBusyText(), "A download is running.");

    InstrumentLink other(prompts);
    EXPECT_FALSE(other.open(device(), 4800, 100));
    EXPECT_EQ(other.openFailureText(kPortInUseText), "A download is running.");

    bool workerOpened = false;
    bool workerBusy = true;
    std::thread worker([&] {
        claim->adopt();
        workerBusy = linkBusyText().has_value();
        InstrumentLink own(prompts);
        workerOpened = own.open(device(), 4800, 100) && own.handshake();
        own.close();
    });
    worker.join();
    EXPECT_TRUE(workerOpened);
    EXPECT_FALSE(workerBusy);
    EXPECT_FALSE(other.open(device(), 4800, 100));

    claim.reset();
    EXPECT_FALSE(linkBusyText());
    EXPECT_TRUE(other.open(device(), 4800, 100));
}

}  // namespace
}  // namespace vantor::test
