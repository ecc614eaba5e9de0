// One check for a step that must fail: runs it, expects an error of class E
// and hands that error to the test's own assertions.
//
//     ExpectRaised<EIdProtocolReplyError>([&] { smtp.DeliverMessage(message); },
//                                         [](const EIdProtocolReplyError& e) { EXPECT_EQ(e.ReplyCode(), 550); },
//                                         "delivered");
//
// A run that ends without an error is a test failure, told by `otherwise`;
// an error of another class leaves through the test.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

template <class E, class Run, class Check>
void ExpectRaised(Run&& run, Check&& check, const char* otherwise = "no error") {
    try {
        run();
    } catch (const E& error) {
        check(error);
        return;
    }
    ADD_FAILURE() << otherwise;
}

}  // namespace testsupport
