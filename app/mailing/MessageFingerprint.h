// The identity of one message and recipient list, for finding the journals
// of earlier sends of the same thing: a hexadecimal SHA-256 over the subject,
// the body, the attachment's bytes (read as a stream, never whole) and the
// list entries. File names do not enter it: the same attachment under
// another name is the same message, an edited file of the same name is not.
#pragma once

#include <functional>
#include <string>
#include <vector>

// turn, when given, is called every few tens of milliseconds while the
// attachment is read, so that a window stays responsive over a large file.
std::string MessageFingerprint(const std::string& subject, const std::vector<std::string>& bodyLines,
                               const std::string& attachmentPath, const std::vector<std::string>& entries,
                               const std::function<void()>& turn = {});

// A hexadecimal SHA-256 of one file's bytes, read as a stream; for the
// files a table gives each recipient of its own.
std::string FileFingerprint(const std::string& path, const std::function<void()>& turn = {});
