// The texts of the failures that can reach an error box outside a send: a
// Polish explanation first (what happened, the file, what to do), then
// "Szczegóły: " and the system's own text; the program's own Polish texts
// unchanged.
#include "app/wording/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/recipients/RecipientTable.h"
#include "app/recipients/TextFileDecoder.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/vcl/TMemo.h"
#include "transport/IdException.h"

using namespace platform;

namespace {

// The explanation and the system's text are joined by exactly this, blank line included; the
// comparison in the table test is on the whole text.
constexpr const char* kDetails = "\r\n\r\nSzczegóły: ";

// The text of what raise throws.
std::string TextOf(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const std::exception& error) {
        // Called inside the handler, where the reference still leads to the exception's own class
        // and not just to its message.
        return SystemErrorText(error);
    }
    // ADD_FAILURE records the failure and lets the function go on to its return; FAIL would not
    // compile in a function that returns a string.
    ADD_FAILURE() << "nothing was raised";
    return {};
}

// Throws the error once more to read its own text, so each raise in the table is run twice and
// must fail the same way both times. An empty result means that nothing was thrown or that the
// text was empty.
std::string DetailsOf(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Gives the test a real folder on disk, because several rows let the file system itself fail
// rather than throw a ready-made error.
class SystemErrorTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kurendo-system-error-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // Does not fail if the folder is already there, for example left by a run that was cut
        // short.
        std::filesystem::create_directories(folder_);
    }
    // Runs even when an ASSERT has ended the test early, and takes the folder's contents with it.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Only builds the name and creates nothing; the test relies on that for the files that have to
    // be missing.
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

}  // namespace

TEST_F(SystemErrorTextTest, SystemFailuresAreExplainedInPolishWithTheSystemsTextAfter) {
    // The folder "brak" is never created, so creating a file in it fails each time and leaves
    // nothing behind for the second throw.
    const std::string noFolder = Path("brak/treść.txt");
    const std::string missing = Path("lista.csv");
    // An existing folder given where a file is expected, for the row that reads it as a list.
    const std::string folder = folder_.string();
    // The functions capture the paths above by reference, which works because the table is used up
    // within this test. The rows for EInOutError mix two sorts of number: 4 must read as too many
    // open files and 101 as a full disk, while EBUSY is an errno value.
    const struct {
        const char* name;
        std::function<void()> raise;
        std::string explanation;  // the text before "Szczegóły: "
    } cases[] = {
        {"a body saved into a folder that is gone", [&] { TFileStream(noFolder, fmCreate); },
         "Nie można zapisać pliku „" + noFolder +
             "”: plik albo folder nie istnieje. Zapisz plik w folderze, w którym możesz zapisywać, albo pod inną "
             "nazwą."},
        {"a body saved on a full disk", [&] { throw EFCreateError(noFolder, ENOSPC); },
         "Nie można zapisać pliku „" + noFolder +
             "”: brak miejsca na dysku. Zwolnij miejsce na dysku i spróbuj ponownie."},
        {"a body saved on a read-only disk", [&] { throw EFCreateError(noFolder, EROFS); },
         "Nie można zapisać pliku „" + noFolder +
             "”: folder jest tylko do odczytu. Zapisz plik w folderze, w którym możesz zapisywać, albo pod inną "
             "nazwą."},
        {"a body or attachment that is gone", [&] { TFileStream(missing, fmOpenRead); },
         "Nie można otworzyć pliku „" + missing +
             "”: plik albo folder nie istnieje. Sprawdź nazwę pliku i folder, a jeśli plik przeniesiono, wybierz go "
             "jeszcze raz."},
        {"a file without permission", [&] { throw EFOpenError(missing, EACCES); },
         "Nie można otworzyć pliku „" + missing +
             "”: brak uprawnień. Sprawdź uprawnienia pliku albo poproś o dostęp jego właściciela."},
        {"a list that is gone", [&] { ReadTextFile(missing); },
         "Nie można odczytać pliku „" + missing +
             "”: plik albo folder nie istnieje. Sprawdź nazwę pliku i folder, a jeśli plik przeniesiono, wybierz go "
             "jeszcze raz."},
        {"a folder chosen as a list", [&] { ReadTextFile(folder); },
         "Nie można odczytać pliku „" + folder +
             "”: brak uprawnień albo to jest folder. Sprawdź uprawnienia pliku albo wybierz plik, a nie folder."},
        {"the working folder is gone", [] { throw EInOutError(2); },
         "Nie można użyć pliku ani folderu: plik albo folder nie istnieje. Sprawdź nazwę pliku i folder, a jeśli "
         "plik przeniesiono, wybierz go jeszcze raz."},
        {"too many open files", [] { throw EInOutError(4); },
         "Nie można użyć pliku ani folderu: otwartych jest zbyt wiele plików. Zamknij inne programy i spróbuj "
         "ponownie."},
        {"a disk full", [] { throw EInOutError(101); },
         "Nie można użyć pliku ani folderu: brak miejsca na dysku. Zwolnij miejsce na dysku i spróbuj ponownie."},
        {"a file in use", [] { throw EInOutError(EBUSY); },
         "Nie można użyć pliku ani folderu: plik jest zajęty przez inny program. Zamknij program, który go używa, "
         "i spróbuj ponownie."},
        {"an I/O error unknown", [] { throw EInOutError(999); },
         "Nie można użyć pliku ani folderu. Spróbuj ponownie; jeśli błąd się powtarza, sprawdź dysk i plik."},
        {"a stream that cannot be read", [] { throw EReadError("Stream read error"); },
         "Nie można odczytać pliku. Sprawdź plik i spróbuj ponownie."},
        {"a body too large for the editor", [] { throw EMemoCapacityError("Text exceeds memo capacity"); },
         "Plik jest za duży, by wczytać go jako treść wiadomości (najwięcej 4 MB). Wybierz mniejszy plik."},
        {"memory", [] { throw std::bad_alloc(); },
         "Zabrakło pamięci, by dokończyć polecenie. Zamknij inne programy albo wybierz mniejszy plik i spróbuj "
         "ponownie."},
        {"a number", [] { StrToInt("pięćset"); },
         "Nieprawidłowa wartość liczbowa. Popraw wartość i spróbuj ponownie."},
        {"the library", [] { throw EIdConnClosedGracefully("Connection Closed Gracefully."); },
         "Polecenie nie powiodło się z powodu błędu systemu. Spróbuj ponownie; jeśli błąd się powtarza, przekaż "
         "szczegóły administratorowi."},
        {"no std::exception", [] { throw std::runtime_error("Unknown exception"); },
         "Polecenie nie powiodło się z powodu błędu systemu. Spróbuj ponownie; jeśli błąd się powtarza, przekaż "
         "szczegóły administratorowi."},
    };
    for (const auto& c : cases) {
        const std::string details = DetailsOf(c.raise);
        // Stops the test at a row that raised nothing, since comparing its text with empty details
        // would tell nothing about the explanation.
        ASSERT_FALSE(details.empty()) << c.name;
        // Full equality covers the path between the Polish quotation marks and makes sure that the
        // system's text follows unchanged.
        EXPECT_EQ(TextOf(c.raise), c.explanation + kDetails + details) << c.name;
    }
}

// The counterpart of the table above: these texts must get neither an explanation in front nor
// details after them. The class decides: Exception and ERecipientTableError pass through, while
// std::runtime_error gets the general explanation.
TEST(SystemErrorText, TheProgramsOwnPolishTextsAreShownAsTheyAre) {
    const std::string server = "W pliku konto.txt brak nazwy serwera (wiersz 10)";
    EXPECT_EQ(SystemErrorText(Exception(server)), server);
    const std::string table = "W pliku klienci.csv cudzysłów otwarty w wierszu 7 nie jest zamknięty";
    EXPECT_EQ(SystemErrorText(ERecipientTableError(table)), table);
}
