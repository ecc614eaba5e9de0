// The texts of the send command's error boxes: what was being done, for
// which server or entry, in Polish, followed by the error's own text
// unchanged (the server's reply, the system's socket text), e.g.
//
//     Nie można połączyć się z serwerem smtp.example.com, port 587: Socket Error # 11001
//     Host not found.
//     Serwer przerwał połączenie podczas wysyłania do anna@example.com: Connection Closed Gracefully.
//
// The send command wraps what a failed step raised, with the step the
// session was at (TIdSMTP::Step()): opening the connection up to the EHLO
// (TLS included), or the mail transaction (login included):
//
//     catch (const platform::Exception& error) {
//         throw platform::Exception(DescribeSendError(smtp.Step(), context, error));
//     }
#pragma once

#include <exception>
#include <string>

#include "smtp/IdSMTP.h"

struct TSendErrorContext {
    std::string Host;
    int Port = 0;
    std::string User;
    // The entry's addresses, as the box names it.
    std::string Recipients;
};

std::string DescribeSendError(TIdSMTPStep step, const TSendErrorContext& context, const std::exception& error);
