// The message model and its header generation: defaults, coupled properties,
// part counting, boundaries and the exact header lines.
#include "message/IdMessage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "message/IdMessageCoder.h"
#include "message/IdMessageCoderMIME.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TextLines.h"

using namespace platform;

namespace {

using testsupport::ScopedTimeZone;

// Makes count words of six equal letters with single blanks between, 7 * count - 1 characters in
// all; 150 words give 1049. The letters run from a to z and start again. A count of zero gives an
// empty text.
std::string SixLetterWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += std::string(6, static_cast<char>('a' + i % 26));
    }
    return text;
}

const std::string MixedType = "multipart/mixed; boundary=\"=_MoreStuf_2zzz1234sadvnqw3nerasdf\"";

// Gives each test a new message under a fixed time zone. Tests either fill it with
// FillProgramMessage() or leave it empty to see which fields give lines of their own.
class MessageTest : public ::testing::Test {
protected:

    // The program's message: a sender with a display name, one recipient, a
    // subject, a body, and a fixed date.
    void FillProgramMessage() {
        message.Body().Add("Hello");
        message.From().SetName("Sales Desk");
        message.From().SetAddress("a@b.c");
        message.Recipients().Add()->SetAddress("d@e.f");
        message.SetSubject("Offer");
        message.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
        message.SetMessageIdText("<1@b.c>");
    }

    // Builds a new header list and copies its lines out before the list is destroyed. Building can
    // also change the message: its ContentType() may afterwards hold the type of the chosen
    // layout.
    std::vector<std::string> Header() { return testsupport::Lines(*message.BuildHeaderList()); }

    // Declared before the message, so the zone is in force before the message exists and lasts
    // until after it is gone. The expected "+0000" depends on it.
    ScopedTimeZone utc{"UTC0"};
    TIdMessage message;
};

// A date of zero stands for "use the current time", which is why UseNowForDate() is true here. The
// registry entry for the attachment encoder is in place from the start and matches the name.
TEST_F(MessageTest, NewMessageHasTheDefaults) {
    EXPECT_EQ(message.Date(), 0);
    EXPECT_TRUE(message.UseNowForDate());
    EXPECT_EQ(message.Priority(), mpNormal);
    EXPECT_EQ(message.Encoding(), meMIME);
    EXPECT_EQ(message.AttachmentEncoding(), "MIME");
    EXPECT_EQ(message.Parts().Count(), 0);
    EXPECT_EQ(message.Parts().PartEncoderInfo(), TIdMessageEncoderList::FindEncoder("MIME"));
}

// The link goes one way: setting the layout also picks its usual encoder, but picking an encoder
// leaves the layout alone. UU layout with XXE attachments is thus possible, until the next
// SetEncoding() replaces the encoder again.
TEST_F(MessageTest, EncodingSelectsTheAttachmentEncoderButNotTheOtherWayRound) {
    message.SetEncoding(meUU);
    EXPECT_EQ(message.AttachmentEncoding(), "UUE");
    message.SetAttachmentEncoding("XXE");
    EXPECT_EQ(message.Encoding(), meUU);
    EXPECT_EQ(message.Parts().PartEncoderInfo(), TIdMessageEncoderList::FindEncoder("XXE"));
    message.SetEncoding(meMIME);
    EXPECT_EQ(message.AttachmentEncoding(), "MIME");
}

// The name is looked up before anything is stored, so after the error both the name and the
// encoder entry are still those of MIME and agree with each other.
TEST_F(MessageTest, UnknownAttachmentEncodingFailsAndChangesNothing) {
    try {
        message.SetAttachmentEncoding("BinHex");
        FAIL() << "no error";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Message encoder not found: BinHex");
    }
    EXPECT_EQ(message.AttachmentEncoding(), "MIME");
    EXPECT_EQ(message.Parts().PartEncoderInfo(), TIdMessageEncoderList::FindEncoder("MIME"));
}

// Switching the flag off stores the moment of the call, which must lie between the two clock
// readings. Switching it on puts back zero, the value that stands for the current time.
TEST_F(MessageTest, UseNowForDateStoresTheCurrentTimeOrZero) {
    const TIdDateTime before = LocalNow();
    message.SetUseNowForDate(false);
    EXPECT_GE(message.Date(), before);
    EXPECT_LE(message.Date(), LocalNow());
    EXPECT_FALSE(message.UseNowForDate());
    message.SetUseNowForDate(true);
    EXPECT_EQ(message.Date(), 0);
}

// Everything after the last "/" is the name, so a path without one is taken whole. Types and
// disposition stay empty until someone sets them; the defaults are left to the writer.
TEST_F(MessageTest, AttachmentTakesItsNameFromThePathAndStartsWithoutTypes) {
    auto* attachment = new TIdAttachment(&message.Parts(), "/home/u/Raport 10:30.pdf");
    EXPECT_EQ(attachment->AttachmentName(), "Raport 10:30.pdf");
    EXPECT_EQ(attachment->ContentFilePath(), "/home/u/Raport 10:30.pdf");
    EXPECT_EQ(attachment->ContentType(), "");
    EXPECT_EQ(attachment->ContentTransfer(), "");
    EXPECT_EQ(attachment->Disposition(), "");
    // Only "/" separates folders: a backslash belongs to the name.
    EXPECT_EQ((new TIdAttachment(&message.Parts(), "C:\\dir\\report.pdf"))->AttachmentName(), "C:\\dir\\report.pdf");
    EXPECT_EQ((new TIdAttachment(&message.Parts(), "list.txt"))->AttachmentName(), "list.txt");
}

// The base class refuses to be created on its own. The constructor throws after it was given the
// collection, so the count is checked too: no half-made entry may be left behind. The error text
// has two blanks in the middle and one at its end.
TEST_F(MessageTest, BarePartCannotBeCreated) {
    try {
        TIdMessagePart part(&message.Parts());
        FAIL() << "created";
    } catch (const EIdCanNotCreateMessagePart& e) {
        EXPECT_EQ(e.Message(), "TIdMessagePart can not be created.  Use descendant classes. ");
    }
    EXPECT_EQ(message.Parts().Count(), 0);
}

// An attachment with a content identifier is counted twice: among the attachments and among the
// related parts. So the numbers add up to four for three parts.
TEST_F(MessageTest, RecountPartsCountsAttachmentsTextsAndRelatedParts) {
    new TIdAttachment(&message.Parts(), "a.bin");
    (new TIdAttachment(&message.Parts(), "b.png"))->SetContentID("<img1>");
    new TIdText(&message.Parts());
    message.Parts().RecountParts();
    EXPECT_EQ(message.Parts().NumAttachments(), 2);
    EXPECT_EQ(message.Parts().NumRelatedParts(), 1);
    EXPECT_EQ(message.Parts().NumTextParts(), 1);
}

// The property has no storage of its own: it reads and writes a line of PartHeaders(). Setting it
// to empty removes the line and does not leave a header without a value.
TEST_F(MessageTest, PartHeaderPropertiesLiveInPartHeaders) {
    auto* text = new TIdText(&message.Parts());
    text->SetContentType("text/html");
    EXPECT_EQ(text->PartHeaders().HeaderValue("Content-Type"), "text/html");
    text->SetContentType("");
    EXPECT_EQ(text->PartHeaders().FindHeader("Content-Type"), -1);
    EXPECT_EQ(text->PartHeaders().Count(), 0);
}

// Assign() takes over the lines and headers of a text, and the name and headers of an attachment.
// Parts of different classes cannot be copied into each other.
TEST_F(MessageTest, CopyingPartsOfTheSameClass) {
    TStringList lines;
    lines.Add("one");
    auto* text = new TIdText(&message.Parts(), &lines);
    text->SetContentType("text/html");
    auto* copy = new TIdText(&message.Parts());
    copy->Assign(*text);
    EXPECT_EQ(testsupport::Lines(copy->TextLines()), std::vector<std::string>{"one"});
    EXPECT_EQ(copy->ContentType(), "text/html");

    auto* attachment = new TIdAttachment(&message.Parts(), "/x/a.pdf");
    attachment->SetContentID("<c>");
    auto* other = new TIdAttachment(&message.Parts(), "/y/b.pdf");
    other->Assign(*attachment);
    EXPECT_EQ(other->AttachmentName(), "a.pdf");
    EXPECT_EQ(other->ContentID(), "<c>");
    // The path stays that of the target, so after the copy the name no longer follows from the
    // path: "a.pdf" is the name, but the content would still be read from b.pdf.
    EXPECT_EQ(other->ContentFilePath(), "/y/b.pdf");
    EXPECT_THROW(other->Assign(*text), EConvertError);
}

// Clearing separates content from settings. Body, parts, addresses, subject, type, priority and
// date go back to their defaults; the encoding, the attachment encoder and NoEncode stay, so a
// message that is used again keeps its layout.
TEST_F(MessageTest, ClearMessageEmptiesContentAndFieldsButKeepsTheLayout) {
    FillProgramMessage();
    message.SetEncoding(meUU);
    message.SetNoEncode(true);
    message.SetPriority(mpLow);
    message.SetContentType("text/plain");
    new TIdAttachment(&message.Parts(), "a.bin");
    message.ClearMessage();
    EXPECT_EQ(message.Body().Count(), 0);
    EXPECT_EQ(message.Parts().Count(), 0);
    EXPECT_EQ(message.Recipients().Count(), 0);
    EXPECT_EQ(message.From().Text(), "");
    EXPECT_EQ(message.Subject(), "");
    EXPECT_EQ(message.ContentType(), "");
    EXPECT_EQ(message.Priority(), mpNormal);
    EXPECT_TRUE(message.UseNowForDate());
    EXPECT_EQ(message.Encoding(), meUU);
    EXPECT_EQ(message.AttachmentEncoding(), "UUE");
    EXPECT_TRUE(message.NoEncode());
}

TEST_F(MessageTest, DestroyingAnAttachmentDeletesItsFileOnlyWhenAsked) {
    // The process number in the name keeps test runs at the same time from using each other's
    // files.
    const std::string kept = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/kurendo-kept-" + std::to_string(::getpid());
    const std::string deleted = kept + "-deleted";
    for (const std::string& path : {kept, deleted}) TFileStream(path, fmCreate).WriteString("x");
    // The part is deleted directly while its message lives on. Without the delete flag its file
    // must outlast it, so that a user's own document is not lost.
    delete new TIdAttachment(&message.Parts(), kept);
    auto* temporary = new TIdAttachment(&message.Parts(), deleted);
    temporary->SetDeleteContentFile(true);
    delete temporary;
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(FileExists(deleted));
    // The kept file is removed by hand, since nothing else in the test does so.
    DeleteFile(kept);
}

// The setters copy the content, so the caller keeps its own object and may change or destroy it
// without any effect on the message.
TEST_F(MessageTest, SettingObjectPropertiesCopiesContent) {
    TStringList body;
    body.Add("line");
    message.SetBody(body);
    body.Add("later");
    EXPECT_EQ(message.Body().Count(), 1);

    TIdEMailAddressItem from;
    from.SetText("Desk <a@b.c>");
    message.SetFrom(from);
    from.SetAddress("changed@b.c");
    EXPECT_EQ(message.From().Address(), "a@b.c");
}

TEST(MIMEBoundaryTest, StackAndContentTypeParameter) {
    // A push of the same boundary in other letter case or of an empty text adds nothing, so the
    // count stays at one. Each pop must match a push that really added an entry. With nothing
    // left, the top is an empty text and not an error.
    TIdMIMEBoundary stack;
    stack.PushBoundary("abc");
    stack.PushBoundary("ABC");
    stack.PushBoundary("");
    EXPECT_EQ(stack.Count(), 1);
    stack.PushBoundary("inner");
    EXPECT_EQ(stack.TopBoundary(), "inner");
    stack.PopBoundary();
    EXPECT_EQ(stack.TopBoundary(), "abc");
    stack.PopBoundary();
    EXPECT_EQ(stack.TopBoundary(), "");

    struct Case {
        std::string contentType, boundary;
    };
    // The value comes back in capitals, which fits the comparison without regard to case on the
    // stack. Without quotes it ends at the semicolon; in quotes it may hold a blank. A parameter
    // whose name merely ends in "boundary" must not be taken for it, and a type without one gives
    // an empty text.
    for (const Case& c : std::vector<Case>{
             {"multipart/mixed; boundary=\"abc\"", "ABC"},
             {"multipart/mixed; boundary=abc; charset=x", "ABC"},
             {"multipart/mixed; Boundary=\"a b\"; x=y", "A B"},
             {"multipart/mixed; x-boundary=no; boundary=yes", "YES"},
             {"text/plain", ""},
         }) {
        EXPECT_EQ(TIdMIMEBoundary::BoundaryOfContentType(c.contentType), c.boundary) << c.contentType;
    }
}

// --- Header generation -------------------------------------------------------

TEST_F(MessageTest, ProgramMessageWithAttachmentGivesSevenLines) {
    // The attached file is not created here: the header follows from the number and kind of the
    // parts, not from what the files hold.
    FillProgramMessage();
    new TIdAttachment(&message.Parts(), "/tmp/report.pdf");
    EXPECT_EQ(Header(), (std::vector<std::string>{
                            "From: \"Sales Desk\" <a@b.c>",
                            "Subject: Offer",
                            "To: d@e.f",
                            "Content-Type: " + MixedType,
                            "MIME-Version: 1.0",
                            "Date: Sun, 5 Jan 2003 14:07:09 +0000",
                            "Message-ID: <1@b.c>",
                        }));
    // Building the header also stores the chosen type in the message, so the value can be read
    // back afterwards.
    EXPECT_EQ(message.ContentType(), MixedType);
}

// The counterpart of the message with an attachment: a body in ASCII alone gives neither
// Content-Type nor MIME-Version.
TEST_F(MessageTest, MessageWithoutAttachmentHasNoMimeLines) {
    FillProgramMessage();
    EXPECT_EQ(Header(), (std::vector<std::string>{
                            "From: \"Sales Desk\" <a@b.c>",
                            "Subject: Offer",
                            "To: d@e.f",
                            "Date: Sun, 5 Jan 2003 14:07:09 +0000",
                            "Message-ID: <1@b.c>",
                        }));
}

// Fields without a value leave no line at all, not even an empty one. The date and the identifier
// are set here only to make their lines predictable.
TEST_F(MessageTest, EmptyFieldsGiveNoLines) {
    message.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
    message.SetMessageIdText("<1@b.c>");
    EXPECT_EQ(Header(), (std::vector<std::string>{"Date: Sun, 5 Jan 2003 14:07:09 +0000", "Message-ID: <1@b.c>"}));
}

// Lines from HeaderLines come first and keep their places; a field of the message with the same
// name replaces the value where the line stands, as Cc shows. The other fields follow in a fixed
// order, and the extra headers come last with repeated names kept. The hidden recipient appears
// nowhere, and a group name with a blank is put in quotes.
TEST_F(MessageTest, AllHeaderFieldsInTheirOrder) {
    FillProgramMessage();
    message.SetMessageIdText("");  // the copied line is the caller's identifier
    message.HeaderLines().Add("Message-Id: <1@b.c>");
    message.HeaderLines().Add("Cc: old@y.z");
    message.CCList().Add()->SetText("Copy <c@x.y>");
    message.NewsGroups().Add("comp.mail");
    message.NewsGroups().Add("a group");
    message.SetContentTransferEncoding("8bit");
    message.Sender().SetText("Tech <t@b.c>");
    message.ReplyTo().Add()->SetAddress("r@b.c");
    message.SetOrganization("ACME");
    message.ReceiptRecipient().SetAddress("n@b.c");
    message.SetReferences("<0@b.c>");
    message.SetPriority(mpHigh);
    message.ExtraHeaders().Add("X-Custom: 1");
    message.ExtraHeaders().Add("X-Custom: 2");
    message.BccList().Add()->SetAddress("hidden@b.c");
    EXPECT_EQ(Header(), (std::vector<std::string>{
                            "Message-Id: <1@b.c>",
                            "Cc: \"Copy\" <c@x.y>",
                            "From: \"Sales Desk\" <a@b.c>",
                            "Subject: Offer",
                            "To: d@e.f",
                            "Newsgroups: comp.mail,\"a group\"",
                            "Content-Transfer-Encoding: 8bit",
                            "Sender: Tech <t@b.c>",
                            "Reply-To: r@b.c",
                            "Organization: ACME",
                            "Disposition-Notification-To: n@b.c",
                            "References: <0@b.c>",
                            "Date: Sun, 5 Jan 2003 14:07:09 +0000",
                            "X-Priority: 2",
                            "X-Custom: 1",
                            "X-Custom: 2",
                        }));
}

// For a field that the message itself manages, its own value counts even when empty: the copied Cc
// line is dropped because CCList is empty. The rfind with position 0 tests only the start of the
// line.
TEST_F(MessageTest, CopiedHeaderIsRemovedWhenItsFieldIsEmpty) {
    message.HeaderLines().Add("Cc: x@y.z");
    for (const std::string& line : Header()) EXPECT_NE(line.rfind("Cc:", 0), 0u) << line;
}

// Normal priority writes no line, and HeaderValue() gives an empty text for a header that is not
// there. The other levels run from 1 for the highest to 5 for the lowest, with 3 never written.
TEST_F(MessageTest, PriorityNumbers) {
    const std::vector<std::pair<TIdMessagePriority, std::string>> cases = {
        {mpHighest, "1"}, {mpHigh, "2"}, {mpNormal, ""}, {mpLow, "4"}, {mpLowest, "5"}};
    for (const auto& [priority, number] : cases) {
        message.SetPriority(priority);
        EXPECT_EQ(message.BuildHeaderList()->HeaderValue("X-Priority"), number) << number;
    }
}

// The charset is added to the header being built and not to the message, so a second build does
// not add it twice. Without a type, the parameter alone is the value.
TEST_F(MessageTest, CharSetIsAppendedToContentType) {
    message.SetCharSet("ISO-8859-2");
    EXPECT_EQ(message.BuildHeaderList()->HeaderValue("Content-Type"), "charset=\"ISO-8859-2\"");
    EXPECT_EQ(message.BuildHeaderList()->HeaderValue("Content-Type"), "charset=\"ISO-8859-2\"")
        << "built again, once";
    EXPECT_EQ(message.ContentType(), "") << "the message stays as it was given";

    message.SetContentType("text/plain");
    const std::vector<std::string> lines = Header();
    ASSERT_GE(lines.size(), 2u);
    // With a type present the charset goes on a continuation line that begins with a tab. The
    // message has no sender, subject or recipient, so Content-Type is the first line.
    EXPECT_EQ(lines[0], "Content-Type: text/plain;");
    EXPECT_EQ(lines[1], "\tcharset=\"ISO-8859-2\"");
}

TEST_F(MessageTest, ContentTypeOfEachLayout) {
    struct Case {
        const char* name;
        int attachments, related, texts;
        std::string contentType;
    };
    // The cases follow the order of choice: one related part is enough for multipart/related even
    // beside an ordinary attachment; then any attachment gives mixed; then two texts give
    // alternative. With no parts, the type set by the caller stays.
    const std::vector<Case> cases = {
        {"related", 2, 1, 0,
         "multipart/related; type=\"multipart/alternative\"; boundary=\"=_MoreStuf_2relzzzsadvnq1234w3nerasdf\""},
        {"mixed", 1, 0, 1, MixedType},
        {"alternative", 0, 0, 2, "multipart/alternative; boundary=\"=_MoreStuf_2zzz1234sadvnqw3nerasdf\""},
        {"none", 0, 0, 0, "text/x-own"},
    };
    for (const Case& c : cases) {
        // Parts from the case before would change the choice, so each case starts from an empty
        // message and sets its own type again.
        message.ClearMessage();
        message.SetContentType("text/x-own");
        for (int i = 0; i < c.attachments; ++i) {
            auto* a = new TIdAttachment(&message.Parts(), "f.bin");
            // Only the first c.related attachments get an identifier; in the first case that is
            // one of two.
            if (i < c.related) a->SetContentID("<id>");
        }
        for (int i = 0; i < c.texts; ++i) new TIdText(&message.Parts());
        // The build comes before both checks, because it is what replaces the caller's type in the
        // message.
        const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
        EXPECT_EQ(message.ContentType(), c.contentType) << c.name;
        EXPECT_EQ(headers->HeaderValue("Content-Type"), c.contentType) << c.name;
    }
}

// HeaderValue() gives the value unfolded, so the fold is checked on the lines: the break comes
// after the semicolon, and the next line starts with a single blank.
TEST_F(MessageTest, RelatedContentTypeFoldsBeforeItsBoundary) {
    (new TIdAttachment(&message.Parts(), "img.png"))->SetContentID("<img>");
    const std::vector<std::string> lines = Header();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Content-Type: multipart/related; type=\"multipart/alternative\";");
    EXPECT_EQ(lines[1], " boundary=\"=_MoreStuf_2relzzzsadvnq1234w3nerasdf\"");
}

TEST_F(MessageTest, UULayout) {
    message.SetEncoding(meUU);
    new TIdAttachment(&message.Parts(), "f.bin");
    message.SetContentType("text/plain");
    message.SetContentTransferEncoding("7bit");
    const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
    // Type and transfer encoding were set by the caller, yet the UU layout leaves them out,
    // because its content is described by no MIME headers.
    for (const char* name : {"Content-Type", "MIME-Version", "Content-Transfer-Encoding"}) {
        EXPECT_EQ(headers->FindHeader(name), -1) << name;
    }

    // This layout has room for the body and attachments only. A text part could not be written
    // anywhere, so building the header fails and the part is not dropped in silence.
    new TIdText(&message.Parts());
    try {
        message.BuildHeaderList();
        FAIL() << "no error";
    } catch (const EIdMessageException& e) {
        EXPECT_EQ(e.Message(), "Invalid Encoding. UU only allows Body and Attachments");
    }
}

// The handler may replace both the encoding letter and the charset before the words are made. Its
// values show at the start of the encoded subject, which must hold letters outside ASCII to be
// encoded at all.
TEST_F(MessageTest, InitializeIsoEventChangesTheHeaderWords) {
    message.SetSubject("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
    message.OnInitializeISO = [](TTransfer&, char& encoding, std::string& charSet) {
        encoding = 'B';
        charSet = "X-TEST";
    };
    EXPECT_EQ(message.BuildHeaderList()->HeaderValue("Subject").rfind("=?X-TEST?B?", 0), 0u);
}

// --- Safe header values ------------------------------------------------------

TEST_F(MessageTest, LineBreaksInSubjectNamesAndOrganizationBecomeBlanks) {
    // A line break inside a value would start a new header line, or end the header if doubled.
    // Each CR and each LF becomes one blank, so a CRLF leaves two blanks and a double CRLF four.
    message.SetSubject("Offer\r\nBcc: victim@x.y");
    message.From().SetName("Desk\nX-Evil: 1");
    message.From().SetAddress("a@b.c");
    message.Recipients().Add()->SetText("d@e.f");
    message.Recipients().Items(0)->SetName("Dee\r\nX-Evil: 2");
    message.SetOrganization("ACME\r\n\r\nbody");
    message.Sender().SetName("Tech\rX-Evil: 3");
    message.Sender().SetAddress("t@b.c");
    message.SetDate(EncodeLocalDateTime(2003, 1, 5, 14, 7, 9));
    message.SetMessageIdText("<1@b.c>\r\nBcc: victim@x.y");
    // The text after a former break must stay inside its own field: there is no separate Bcc or
    // X-Evil line, and the body text stays on the Organization line.
    EXPECT_EQ(Header(), (std::vector<std::string>{
                            "From: \"Desk X-Evil: 1\" <a@b.c>",
                            "Subject: Offer  Bcc: victim@x.y",
                            "To: \"Dee  X-Evil: 2\" <d@e.f>",
                            "Sender: \"Tech X-Evil: 3\" <t@b.c>",
                            "Organization: ACME    body",
                            "Date: Sun, 5 Jan 2003 14:07:09 +0000",
                            "Message-ID: <1@b.c>  Bcc: victim@x.y",
                        }));
    // The message itself keeps what the application gave it.
    EXPECT_EQ(message.Subject(), "Offer\r\nBcc: victim@x.y");
}

// Unlike names and subjects, an address is not repaired: turning the break into a blank would make
// a different address, so building the header fails.
TEST_F(MessageTest, AddressWithALineBreakIsRefused) {
    // One case for each address field tried, with CRLF, a lone CR or a lone LF, in the middle or
    // at the very end. A single break at the end is enough for a refusal.
    const std::vector<std::function<void(TIdMessage&)>> cases = {
        [](TIdMessage& m) { m.From().SetAddress("a@b.c\r\nBcc: x@y.z"); },
        [](TIdMessage& m) { m.Recipients().Add()->SetAddress("d@e.f\n"); },
        [](TIdMessage& m) { m.CCList().Add()->SetAddress("c\r@e.f"); },
        [](TIdMessage& m) { m.ReplyTo().Add()->SetAddress("r@e.f\r\n"); },
        [](TIdMessage& m) { m.Sender().SetAddress("s@e.f\nX: y"); },
        [](TIdMessage& m) { m.ReceiptRecipient().SetAddress("n@e.f\n"); },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Removes the bad address of the case before, so that each error comes from the field
        // under test.
        message.ClearMessage();
        cases[i](message);
        try {
            message.BuildHeaderList();
            ADD_FAILURE() << "case " << i << " accepted";
        } catch (const EIdMessageException& e) {
            EXPECT_EQ(e.Message().rfind("E-mail address holds a line break: \"", 0), 0u) << e.Message();
            // The message quotes the address but must not carry its line break along, or the error
            // text itself would spread over several lines.
            EXPECT_EQ(e.Message().find_first_of("\r\n"), std::string::npos);
        }
    }
}

// The plain first line does not matter: one line outside ASCII is enough to declare UTF-8 and
// quoted-printable for the whole body, and MIME-Version joins them.
TEST_F(MessageTest, EightBitPlainBodyIsDeclared) {
    FillProgramMessage();
    message.Body().Add("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84");
    EXPECT_EQ(Header(), (std::vector<std::string>{
                            "From: \"Sales Desk\" <a@b.c>",
                            "Subject: Offer",
                            "To: d@e.f",
                            "Content-Type: text/plain; charset=\"UTF-8\"",
                            "MIME-Version: 1.0",
                            "Content-Transfer-Encoding: quoted-printable",
                            "Date: Sun, 5 Jan 2003 14:07:09 +0000",
                            "Message-ID: <1@b.c>",
                        }));
    // Nothing of the declaration stays in the message.
    EXPECT_EQ(message.ContentType(), "");
    // The two values are worked out anew for each header. If they stayed in the message, a later
    // ASCII body would still be declared as UTF-8 in quoted-printable.
    EXPECT_EQ(message.ContentTransferEncoding(), "");
}

// When the caller has declared a type and an encoding, they are used unchanged and nothing is
// added, not even MIME-Version. The caller then answers for the body matching them.
TEST_F(MessageTest, EightBitBodyKeepsTheApplicationsOwnDeclaration) {
    FillProgramMessage();
    message.Body().Add("\xC5\xBC");
    message.SetContentType("text/plain; charset=\"ISO-8859-2\"");
    message.SetContentTransferEncoding("8bit");
    const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
    EXPECT_EQ(headers->HeaderValue("Content-Type"), "text/plain; charset=\"ISO-8859-2\"");
    EXPECT_EQ(headers->HeaderValue("Content-Transfer-Encoding"), "8bit");
    EXPECT_EQ(headers->FindHeader("MIME-Version"), -1);
}

TEST_F(MessageTest, LongEncodedValuesFoldWithoutEndingTheHeader) {
    message.SetSubject("Zażółć gęślą jaźń – oferta na przyszły miesiąc, która nie zmieści się w jednym wierszu");
    message.SetCharSet("ISO-8859-2");
    new TIdAttachment(&message.Parts(), "f.bin");
    std::vector<std::string> names;
    for (const std::string& line : Header()) {
        // An empty line would end the header early and turn the rest into body text, so no line
        // may be empty, however the values are folded.
        ASSERT_FALSE(line.empty());
        // Lines that begin with a blank or a tab continue the one before. Only the others name a
        // field, so the list must show each field once and in order, whatever the number of folds.
        if (line[0] != ' ' && line[0] != '\t') names.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Subject", "Content-Type", "MIME-Version", "Date", "Message-ID"}));
}

// While MessageIdText is empty, every build makes up another identifier, with the domain taken
// from the sender's address.
TEST_F(MessageTest, EveryGenerationGetsANewMessageIdUnlessTheCallerSetOne) {
    FillProgramMessage();
    message.SetMessageIdText("");
    const std::string first = message.BuildHeaderList()->HeaderValue("Message-ID");
    const std::string second = message.BuildHeaderList()->HeaderValue("Message-ID");
    EXPECT_NE(first, second);
    for (const std::string& id : {first, second}) {
        EXPECT_EQ(id.front(), '<') << id;
        EXPECT_TRUE(id.ends_with("@b.c>")) << id;
        // The search starts behind the opening bracket and looks for blanks, quotes, brackets and
        // "@". The first hit must be the "@" that opens the five characters of "@b.c>", so the
        // part before it holds none of them.
        EXPECT_EQ(id.find_first_of(" \t\"<@", 1), id.size() - 5) << id;
    }
    EXPECT_EQ(message.MessageIdText(), "") << "a generated identifier is not kept";

    struct Case {
        const char* name;
        std::function<void(TIdMessage&)> set;
        std::string expected;
    };
    // The domain falls back to localhost when the sender has none, has one with two dots in a row,
    // or is empty. An identifier given in MessageIdText or in HeaderLines is used as it is and
    // nothing is generated.
    const std::vector<Case> cases = {
        {"sender without a domain", [](TIdMessage& m) { m.From().SetAddress("root"); }, "@localhost>"},
        {"sender domain that is no dot-atom", [](TIdMessage& m) { m.From().SetAddress("a@b..c"); }, "@localhost>"},
        {"no sender", [](TIdMessage& m) { m.From().SetAddress(""); }, "@localhost>"},
        {"identifier in MessageIdText", [](TIdMessage& m) { m.SetMessageIdText("<mine@x.y>"); }, "<mine@x.y>"},
        {"identifier in HeaderLines", [](TIdMessage& m) { m.HeaderLines().Add("Message-Id: <read@x.y>"); },
         "<read@x.y>"},
    };
    for (const Case& c : cases) {
        TIdMessage m;
        m.From().SetAddress("a@b.c");
        c.set(m);
        const std::string id = m.BuildHeaderList()->HeaderValue("Message-ID");
        EXPECT_TRUE(id.ends_with(c.expected)) << c.name << ": " << id;
    }

    message.ExtraHeaders().Add("Message-ID: <extra@x.y>");
    const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
    // FindHeader() gives the first line of that name and the extra header is the last line. If the
    // two are the same line, no generated identifier stands before it.
    EXPECT_EQ(headers->FindHeader("Message-ID"), headers->Count() - 1) << "only the extra header's line";
}

TEST_F(MessageTest, NoHeaderLineIsLongerThanMailCarries) {
    // Ten times longer than a header line may be and without any blank, so there is no place where
    // it could simply be folded.
    const std::string noBlanks(10000, 'x');
    struct Case {
        const char* name;
        std::function<void(TIdMessage&)> set;
        std::string start;    // how the header's first line starts
        std::string refused;  // how the error starts, when the header cannot be made to fit
    };
    // Free text can be encoded, and encoded words can be split over lines, so long subjects,
    // organizations and names are accepted. An address or a ready-made extra header cannot be
    // rewritten this way and is refused. The 150 words make 1049 characters, too many for one
    // quoted name, but they have blanks to fold at and so stay readable without encoding.
    const std::vector<Case> cases = {
        {"subject without blanks", [&](TIdMessage& m) { m.SetSubject(noBlanks); }, "Subject: =?UTF-8?Q?xxx", ""},
        {"subject with one long word", [&](TIdMessage& m) { m.SetSubject("a " + noBlanks + " b"); },
         "Subject: a", ""},  // the encoded words follow on the next line
        {"organization without blanks", [&](TIdMessage& m) { m.SetOrganization(noBlanks); },
         "Organization: =?UTF-8?Q?xxx", ""},
        {"sender name without blanks", [&](TIdMessage& m) { m.From().SetName(noBlanks); }, "From: =?UTF-8?Q?xxx",
         ""},
        {"sender name too long to be quoted", [&](TIdMessage& m) { m.From().SetName(SixLetterWords(150)); },
         "From: aaaaaa bbbbbb", ""},
        {"recipient address", [&](TIdMessage& m) { m.Recipients().Add()->SetAddress(noBlanks + "@b.c"); }, "",
         "E-mail address is too long"},
        {"extra header", [&](TIdMessage& m) { m.ExtraHeaders().Add("X-Long: " + noBlanks); }, "",
         "Header line longer than 998 octets: \"X-Long\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIdMessage m;
        m.From().SetAddress("a@b.c");
        // Runs after the default sender is set, so a case may add to it or replace its name.
        c.set(m);
        try {
            const std::unique_ptr<TIdHeaderList> headers = m.BuildHeaderList();
            // Reaching this line means that the header was built, which is right only for cases
            // without an expected error. The handler below makes the opposite check.
            EXPECT_EQ(c.refused, "") << "accepted";
            for (const std::string& line : testsupport::Lines(*headers)) EXPECT_LE(line.size(), 998u) << line.substr(0, 40);
            // The field name is cut from the expected start at its colon, and the line is then
            // looked up by that name, since other fields may stand before it.
            const std::string field = c.start.substr(0, c.start.find(':'));
            const std::string first = headers->Get(headers->FindHeader(field));
            EXPECT_EQ(first.rfind(c.start, 0), 0u) << first.substr(0, 40);
        } catch (const EIdMessageException& e) {
            EXPECT_FALSE(c.refused.empty()) << e.Message();
            EXPECT_EQ(e.Message().rfind(c.refused, 0), 0u) << e.Message();
        }
    }
}

// The two lengths mark the edge: a single word of 920 characters still goes out as it is, one more
// character makes it an encoded word. HeaderValue() returns the value without its folds, so the
// first text compares whole.
TEST_F(MessageTest, WordsLongerThanAHeaderLineTakesAreEncoded) {
    FillProgramMessage();
    message.SetSubject(std::string(920, 'w'));
    EXPECT_EQ(message.BuildHeaderList()->HeaderValue("Subject"), std::string(920, 'w')) << "a word that fits";
    message.SetSubject(std::string(921, 'w'));
    EXPECT_EQ(message.BuildHeaderList()->HeaderValue("Subject").rfind("=?UTF-8?Q?www", 0), 0u);
}

// The type stored by the first build belongs to the parts, not to the caller. Once the attachment
// is gone, the next build must take it back, or a message without parts would still announce a
// boundary.
TEST_F(MessageTest, ReusedMessageDropsItsMultipartTypeWithItsParts) {
    new TIdAttachment(&message.Parts(), "f.bin");
    message.BuildHeaderList();
    EXPECT_EQ(message.ContentType(), MixedType);
    message.Parts().Delete(0);
    const std::unique_ptr<TIdHeaderList> headers = message.BuildHeaderList();
    EXPECT_EQ(message.ContentType(), "");
    EXPECT_EQ(headers->FindHeader("Content-Type"), -1);
}

TEST_F(MessageTest, DateOfNowIsUsedWhileNoDateIsSet) {
    const std::string date = message.BuildHeaderList()->HeaderValue("Date");
    const std::string now = InternetDateText(LocalNow());
    // Same day, month and year as the moment of the test (the time may have moved on).
    EXPECT_EQ(date.substr(0, 16), now.substr(0, 16));
}

}  // namespace
