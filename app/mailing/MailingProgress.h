// What the mailing tells the window while it runs, and the turns it gives
// the window between waits. The window implements it; tests record it.
#pragma once

#include <cstdint>
#include <string>

class TMailingProgress {
public:
    virtual ~TMailingProgress() = default;
    // The label's text: the position ("Wysyłanie 3 z 10"), a wait and its
    // reason, and at the end the count ("Wysłano do 9").
    virtual void ShowStatus(const std::string& text) = 0;
    // Bytes of the current message handed to the connection so far, of
    // total (its size as written); told only for a large message.
    virtual void ShowMessageBytes(int64_t sent, int64_t total) = 0;
    // Serves the window for at most ms milliseconds; returns sooner when
    // something happened. A click on "Przerwij" in such a turn stops the
    // mailing (TMailing::Stop).
    virtual void TakeTurn(int ms) = 0;
};
