// The text of the error box when the bounce scan fails: first, in Polish,
// what went wrong with the incoming server and what to do (which line of
// konto.txt to check), then, after a blank line, "Szczegóły: " and the
// failure's own text:
//
//     Serwer poczty przychodzącej imap.example.com:993 nie przyjął
//     użytkownika albo hasła z pliku konto.txt. ...
//
//     Szczegóły: LOGIN: NO [AUTHENTICATIONFAILED] Authentication failed.
//
// What failed is read from the failure's class, the system's error number
// and the step of the dialogue it happened in (a socket error while
// connecting means no connection came; afterwards the connection was lost).
// Failures that are not the network's (a journal or zwroty.txt that cannot
// be read or written, a server line the rule refuses) get the system's
// error text (SystemErrorText.h).
#pragma once

#include <exception>
#include <string>

#include "imap/IdIMAP.h"

// server: the incoming server as konto.txt names it ("imap.example.com:993").
std::string BounceScanErrorText(const std::exception& error, const std::string& server, TIdIMAPStep step);
