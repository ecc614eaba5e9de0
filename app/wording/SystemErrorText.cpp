/*
 * Explains an exception to the user in Polish by its class and the numbers it carries.
 * SystemErrorText tries the classes in a fixed order; file failures go on to a function for their
 * kind, which returns what happened and what to do as a pair. Library I/O numbers are first turned
 * into errno values, so the same two switches supply the causes and the advice for both families
 * of file errors. Failures worded by the program itself leave early with their own message; the
 * rest end with the original text as details.
 */
#include "app/wording/SystemErrorText.h"

#include <cerrno>
#include <new>

#include "platform/SysUtils.h"
#include "platform/vcl/TMemo.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

constexpr const char* kDetails = "\r\n\r\nSzczegóły: ";

// The I/O error numbers of the class library (EInOutError::TextOf).
constexpr int kFileNotFound = 2;
constexpr int kInvalidFileName = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
// This number and kInvalidNumber have no errno counterpart. OfInOut answers them before
// ErrnoOfIoCode, which would pass them on unchanged as if they were errno values.
constexpr int kReadBeyondEnd = 100;
constexpr int kDiskFull = 101;
constexpr int kInvalidNumber = 106;

// What happened and what to do, as two sentences.
struct TExplanation {
    // Both parts are complete sentences with their full stops, since SystemErrorText joins them
    // with just a blank.
    std::string What;
    std::string Todo;
};

std::string Quoted(const std::string& path) { return "„" + path + "”"; }

// The system's error number as the cause of a file's failure; empty when
// there is nothing clearer to say than the failure itself.
std::string CauseOfErrno(int err) {
    // The causes are fragments in lower case without a full stop, because WithCause puts them
    // after a colon and closes the sentence itself.
    switch (err) {
        case ENOENT: return "plik albo folder nie istnieje";
        case EACCES:
        case EPERM: return "brak uprawnień";
        case EROFS: return "folder jest tylko do odczytu";
        case ENOSPC:
        case EDQUOT: return "brak miejsca na dysku";
        case EISDIR: return "to jest folder, a nie plik";
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL: return "nieprawidłowa nazwa pliku lub folderu";
        case EMFILE:
        case ENFILE: return "otwartych jest zbyt wiele plików";
        case EBUSY:
        case ETXTBSY: return "plik jest zajęty przez inny program";
        case EIO: return "błąd odczytu lub zapisu na dysku";
        default: return {};
    }
}

// What to do about a file's failure, by its cause.
std::string TodoOfErrno(int err, const std::string& otherwise) {
    // Causes with no special advice, such as EROFS or EISDIR, get the caller's text, which knows
    // whether the file was being opened or read.
    switch (err) {
        case ENOENT: return "Sprawdź nazwę pliku i folder, a jeśli plik przeniesiono, wybierz go jeszcze raz.";
        case EACCES:
        case EPERM: return "Sprawdź uprawnienia pliku albo poproś o dostęp jego właściciela.";
        case ENOSPC:
        case EDQUOT: return "Zwolnij miejsce na dysku i spróbuj ponownie.";
        case EMFILE:
        case ENFILE: return "Zamknij inne programy i spróbuj ponownie.";
        case EBUSY:
        case ETXTBSY: return "Zamknij program, który go używa, i spróbuj ponownie.";
        default: return otherwise;
    }
}

// With the cause "brak uprawnień" the sentence ends ": brak uprawnień."; with an empty cause it
// ends right after the subject.
std::string WithCause(const std::string& what, const std::string& cause) {
    return cause.empty() ? what + "." : what + ": " + cause + ".";
}

TExplanation OfCreate(const EStreamError& error) {
    const int err = error.SystemError();
    std::string todo = "Zapisz plik w folderze, w którym możesz zapisywać, albo pod inną nazwą.";
    if (err == ENOSPC || err == EDQUOT) todo = TodoOfErrno(err, todo);
    return {WithCause("Nie można zapisać pliku " + Quoted(error.FileName()), CauseOfErrno(err)), todo};
}

TExplanation OfOpen(const EStreamError& error) {
    const int err = error.SystemError();
    const std::string what = error.FileName().empty() ? "Nie można otworzyć pliku"
                                                      : "Nie można otworzyć pliku " + Quoted(error.FileName());
    return {WithCause(what, CauseOfErrno(err)),
            TodoOfErrno(err, "Sprawdź, czy plik istnieje i czy możesz go czytać, i wybierz go jeszcze raz.")};
}

// The class library's I/O error numbers: the errno values it maps to them
// stand for the same causes; others are errno values themselves.
int ErrnoOfIoCode(int code) {
    // The library's small numbers differ in meaning from errno: 4 means too many open files here
    // but EINTR on Linux, so it becomes EMFILE. A number not listed passes through: 30 is EROFS on
    // Linux and gives "folder jest tylko do odczytu".
    switch (code) {
        case kFileNotFound: return ENOENT;
        case kInvalidFileName: return EINVAL;
        case kTooManyOpenFiles: return EMFILE;
        case kAccessDenied: return EACCES;
        case kDiskFull: return ENOSPC;
        default: return code;
    }
}

TExplanation OfInOut(const EInOutError& error) {
    const int code = error.ErrorCode();
    const std::string subject =
        error.FileName().empty() ? "Nie można użyć pliku ani folderu" : "Nie można odczytać pliku " + Quoted(error.FileName());
    if (code == kReadBeyondEnd)
        return {subject + ": plik skończył się wcześniej, niż powinien.", "Plik może być uszkodzony: zapisz go jeszcze raz."};
    if (code == kInvalidNumber)
        return {subject + ": zawiera nieprawidłową liczbę.", "Popraw liczbę w pliku i spróbuj ponownie."};
    if (code == kAccessDenied)  // access denied stands for a folder opened as a file too
        return {subject + ": brak uprawnień albo to jest folder.",
                "Sprawdź uprawnienia pliku albo wybierz plik, a nie folder."};
    const int err = ErrnoOfIoCode(code);
    return {WithCause(subject, CauseOfErrno(err)),
            TodoOfErrno(err, "Spróbuj ponownie; jeśli błąd się powtarza, sprawdź dysk i plik.")};
}

TExplanation OfStream(const EStreamError& error) {
    // The create and open classes are asked first because their errno gives a cause. A write or
    // read failure is described by its class and file name alone.
    if (dynamic_cast<const EFCreateError*>(&error)) return OfCreate(error);
    if (dynamic_cast<const EFOpenError*>(&error)) return OfOpen(error);
    const std::string file = error.FileName().empty() ? "pliku" : "pliku " + Quoted(error.FileName());
    if (dynamic_cast<const EWriteError*>(&error))
        return {"Nie można zapisać " + file + ".", "Sprawdź, czy na dysku jest miejsce, i spróbuj ponownie."};
    return {"Nie można odczytać " + file + ".", "Sprawdź plik i spróbuj ponownie."};
}

const TExplanation kOther{"Polecenie nie powiodło się z powodu błędu systemu.",
                          "Spróbuj ponownie; jeśli błąd się powtarza, przekaż szczegóły administratorowi."};

}  // namespace

std::string SystemErrorText(const std::exception& error) {
    const auto* own = dynamic_cast<const Exception*>(&error);
    TExplanation explanation = kOther;
    // The order matters: these classes come before the test of own, since one that derives from
    // Exception would otherwise be shown with its bare message, without advice or details.
    if (const auto* io = dynamic_cast<const EInOutError*>(&error)) {
        explanation = OfInOut(*io);
    } else if (const auto* stream = dynamic_cast<const EStreamError*>(&error)) {
        explanation = OfStream(*stream);
    } else if (dynamic_cast<const EMemoCapacityError*>(&error)) {
        // The limit shown follows the editor's constant, in whole megabytes rounded down, so the
        // box never promises more than the editor takes.
        explanation = {"Plik jest za duży, by wczytać go jako treść wiadomości (najwięcej " +
                           IntToStr(static_cast<int64_t>(TMemo::Capacity / (1024 * 1024))) + " MB).",
                       "Wybierz mniejszy plik."};
    } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
        explanation = {"Zabrakło pamięci, by dokończyć polecenie.",
                       "Zamknij inne programy albo wybierz mniejszy plik i spróbuj ponownie."};
    } else if (dynamic_cast<const EConvertError*>(&error)) {
        explanation = {"Nieprawidłowa wartość liczbowa.", "Popraw wartość i spróbuj ponownie."};
    } else if (own && !dynamic_cast<const EListError*>(&error) && !dynamic_cast<const EIdException*>(&error)) {
        // List errors and transport errors are kept out of this branch although they may be
        // Exceptions too; they get kOther with their text as details, as does any standard
        // exception not named above.
        return own->Message();  // the program's own text, already in Polish
    }
    return explanation.What + " " + explanation.Todo + kDetails + error.what();
}
