// xtext (RFC 3461): the form of the delivery-report parameters of an SMTP
// envelope (ENVID, ORCPT). Bytes from "!" to "~" pass as themselves, except
// "+" and "=", which with every other byte become "+" and two uppercase
// hexadecimal digits: "a+b c" is "a+2Bb+20c".
//
// The decoder is tolerant, as a report from a server may be written by
// anyone: a "+" without two hexadecimal digits after it stays as it is.
#pragma once

#include <string>

std::string EncodeXText(const std::string& text);
std::string DecodeXText(const std::string& xtext);
