/*
 * Builds the sentence for a failed send from two parts: a prefix chosen by the step and the
 * exception's dynamic type, then the error's what() text. DescribeSendError chooses between the
 * connecting and the delivering prefixes. Both of those functions test types in order and end in a
 * general text, so an error of an unforeseen type still gets a sentence.
 */
#include "app/SendErrorText.h"

#include "platform/SysUtils.h"
#include "smtp/IdSMTP.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

// Winsock codes of a connection that the other end or the network ended.
constexpr int kConnectionAborted = 10053;
constexpr int kConnectionReset = 10054;
constexpr int kSocketShutDown = 10058;

template <class T>
bool Is(const std::exception& error) {
    return dynamic_cast<const T*>(&error) != nullptr;
}

// The connection ended under the dialogue.
bool IsDropped(const std::exception& error) {
    // A socket error is judged by its code alone and never reaches the class tests below: 10054
    // counts as dropped, 11001 does not.
    if (const auto* socket = dynamic_cast<const EIdSocketError*>(&error)) {
        const int code = socket->LastError();
        return code == kConnectionAborted || code == kConnectionReset || code == kSocketShutDown;
    }
    return Is<EIdConnClosedGracefully>(error) || Is<EIdClosedSocket>(error) || Is<EIdNotConnected>(error);
}

std::string ServerAndPort(const TSendErrorContext& context) {
    return context.Host + ", port " + IntToStr(context.Port);
}

std::string ConnectPrefix(const TSendErrorContext& context, const std::exception& error) {
    if (Is<EIdTLSError>(error)) {
        return "Nie można nawiązać szyfrowanego połączenia z serwerem " + ServerAndPort(context);
    }
    if (Is<EIdProtocolReplyError>(error)) return "Serwer " + ServerAndPort(context) + ", odmówił połączenia";
    // ServerAndPort ends without a comma, so these texts bring their own: "Serwer
    // smtp.example.com, port 587, nie odpowiada".
    if (Is<EIdReadTimeout>(error)) return "Serwer " + ServerAndPort(context) + ", nie odpowiada";
    if (IsDropped(error)) return "Serwer " + ServerAndPort(context) + ", przerwał połączenie";
    return "Nie można połączyć się z serwerem " + ServerAndPort(context);
}

std::string DeliverPrefix(const TSendErrorContext& context, const std::exception& error) {
    const std::string to = " do " + context.Recipients;
    // Tested before the general reply error, so that a refused login names the user and not the
    // recipients.
    if (Is<EIdSMTPLoginRefused>(error)) {
        return "Serwer " + context.Host + " odrzucił logowanie" +
               (context.User.empty() ? std::string() : " użytkownika " + context.User);
    }
    if (Is<EIdProtocolReplyError>(error)) return "Serwer odrzucił wysyłanie" + to;
    if (Is<EIdReadTimeout>(error)) return "Serwer przestał odpowiadać podczas wysyłania" + to;
    // Once mail is under way, a socket error of whatever code reads as a broken connection, while
    // ConnectPrefix says so for the three dropped codes alone.
    if (IsDropped(error) || Is<EIdSocketError>(error) || Is<EIdTLSError>(error)) {
        return "Serwer przerwał połączenie podczas wysyłania" + to;
    }
    if (Is<EStreamError>(error) || Is<EInOutError>(error)) return "Nie można odczytać załącznika podczas wysyłania" + to;
    return "Błąd podczas wysyłania" + to;
}

}  // namespace

std::string DescribeSendError(TIdSMTPStep step, const TSendErrorContext& context, const std::exception& error) {
    // Relies on the declaration order of TIdSMTPStep: a step placed after ssHandshake gets the
    // delivery texts.
    const bool connecting = step <= ssHandshake;
    const std::string prefix = connecting ? ConnectPrefix(context, error) : DeliverPrefix(context, error);
    return prefix + ": " + error.what();
}
