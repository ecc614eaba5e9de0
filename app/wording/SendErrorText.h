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
// What failed is read by FailureKind.h; each kind has one row in the table
// of sentences (FailureTexts), whose {fields} are filled from the context.
// A refusal by reply also says the reason in Polish (ReplyReason.h).
//
// The send command wraps what a failed step raised, with the step the
// session was at:
//
//     catch (const platform::Exception& error) {
//         throw platform::Exception(DescribeSendError(smtp.Step(), context, error));
//     }
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "app/wording/FailureKind.h"
#include "smtp/IdSMTP.h"

struct TSendErrorContext {
    std::string Host;
    int Port = 0;
    std::string User;
    // The entry's addresses, as the box names them.
    std::string Recipients;
    // The sender's address (the account's); may be left out.
    std::string Sender{};
};

// One row of the table: a kind of failure and its Polish sentences. The
// fields {serwer} (host and port), {host}, {odbiorcy}, {użytkownik},
// {nadawca}, {powód} (the Polish reason of a reply), and {wielkość} and
// {limit} (the message's size and the server's limit) are filled in.
struct TFailureText {
    TFailureKind Kind;
    const char* Sentences;
};

const std::vector<TFailureText>& FailureTexts();

// The whole box text for an error raised at the given step.
std::string DescribeSendError(TIdSMTPStep step, const TSendErrorContext& context, const std::exception& error);

// The error's own text as the box shows it after "Szczegóły: ": a reply
// with its code ("550 5.1.1 User unknown"), line ends at the end removed.
std::string FailureDetails(const std::exception& error);
