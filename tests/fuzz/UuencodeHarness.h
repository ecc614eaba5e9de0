// The body of the uuencode and xxencode harnesses: a line decoder on any
// line, bytes encoded in lines of 45 read back, and the uuencode part
// reader on any body after a "begin" line.
//
// Properties: a line never decodes to more bytes than its characters carry;
// encoded bytes decode to themselves; the part reader's file is never
// larger than the text it was read from.
#pragma once

#include <memory>

#include "FuzzSupport.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoderUUE.h"
#include "platform/TStream.h"

namespace fuzz {

template <class Encoder, class Decoder>
void RunUuencodeInput(const uint8_t* data, size_t size) {
    const std::string input(AsText(data, size));

    // Any line.
    const std::string firstLine = input.substr(0, input.find('\n'));
    {
        Decoder decoder;
        platform::TStringStream out;
        decoder.DecodeIntoStream(firstLine, out);
        Check(firstLine.empty() || out.DataString().size() <= (firstLine.size() - 1) * 3 / 4,
              "a line decoded to more bytes than it carries");
    }

    // Round trip in lines of 45 bytes.
    {
        Encoder encoder;
        Decoder decoder;
        platform::TStringStream source(input);
        platform::TStringStream out;
        while (source.Position() < source.Size()) {
            const std::string line = encoder.EncodeFromStream(source, TIdMessageEncoderUUEBase::BytesPerLine);
            decoder.DecodeIntoStream(line, out);
        }
        Check(out.DataString() == input, "encoded lines did not decode back");
    }

    // The part reader on the input as a body.
    {
        TIdMessage message;
        TIdMessageDecoderUUE reader(message);
        reader.SetSourceStream(new platform::TStringStream(input));
        platform::TStringStream out;
        AllowingLibraryErrors([&] {
            reader.ReadPartHeader();
            bool end = false;
            reader.ReadPartBody(out, end);
        });
        Check(out.DataString().size() <= input.size(), "a file larger than its text");
    }
}

}  // namespace fuzz
