// The texts of the send command's error boxes: first, in Polish, what
// happened and what to do about it, naming the server and port, the
// recipient, the user or the sender as the failure concerns them; then, on
// a line of its own after a blank one, "Szczegóły: " and the error's own
// text (a server's reply with its code), so nothing is hidden:
//
//     Nie można połączyć się z serwerem smtp.example.com (port 587): serwer
//     odmówił połączenia. Sprawdź w pliku konta nazwę serwera i numer portu.
//
//     Szczegóły: Socket Error # 10061
//     Connection refused.
//
// What failed is read by FailureKind.h from the session's typed failure;
// each kind has one row in the table of sentences (FailureTexts), with the
// advice it gives, whose {fields} are filled from the context. A refusal by
// reply also says the reason in Polish (ReplyReason.h), from its codes.
//
// Use, after a failed delivery:
//
//     DescribeSendError(smtp.LastFailure(), context, error)
//
// The advice of a row agrees with what the mailing does with that failure
// (SendPolicy.h): a box that says to try later is about a failure the
// mailing tries again later, one that says the message may have arrived is
// about an uncertain entry.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "app/wording/FailureKind.h"
#include "smtp/IdSMTPFailure.h"

struct TSendErrorContext {
    std::string Host;
    int Port = 0;
    std::string User;
    // The entry's addresses, as the box names them.
    std::string Recipients;
    // The sender's address (the account's); may be left out.
    std::string Sender{};
};

// What a box tells the user to expect of the message and to do.
enum class TFailureAdvice {
    TryLater,        // a passing failure: the message goes later ("spróbuj później")
    MayHaveArrived,  // the message may have arrived: check before sending it again
    MendTheEntry,    // this recipient's address on the list is to be mended
    MendOrReport,    // something to mend in the account, the computer or the server: the mailing stops
};

// One row of the table: a kind of failure, its advice and its Polish sentences. The
// fields {serwer} (host and port), {host}, {odbiorcy}, {użytkownik},
// {nadawca}, {powód} (the Polish reason of a reply), and {wielkość} and
// {limit} (the message's size and the server's limit) are filled in.
struct TFailureText {
    TFailureKind Kind;
    TFailureAdvice Advice;
    const char* Sentences;
};

const std::vector<TFailureText>& FailureTexts();

TFailureAdvice AdviceOf(TFailureKind kind);

// The whole box text for a failure and the error that told of it.
std::string DescribeSendError(const TIdSMTPFailure& failure, const TSendErrorContext& context,
                              const std::exception& error);
// The same for an error raised at the given step (ReadFailureAt).
std::string DescribeSendError(TIdSMTPStep step, const TSendErrorContext& context, const std::exception& error);

// The error's own text as the box shows it after "Szczegóły: ": a reply
// with its code ("550 5.1.1 User unknown"), line ends at the end removed.
std::string FailureDetails(const std::exception& error);
