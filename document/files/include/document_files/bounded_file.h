// Reading the small text files users write (kits, presets, patterns), the
// same way for the tool and the kit instrument: regular files only, and
// never more than a bound, so that a device (/dev/zero), a FIFO or a huge
// file is refused with its reason instead of filling memory or waiting
// forever for a writer.
#pragma once

#include <cstddef>
#include <string>

#include "document/file_error.h"

namespace tobrin::document {

// The whole content of the file at `path`. The error (the path, no place)
// says why it is refused: the system's reason ("No such file or
// directory"), "not a regular file", or "larger than N bytes" when it holds
// more than `maxBytes` (N). Never opens what is not a regular file, never
// blocks on one, and stops reading at `maxBytes` + 1 bytes, whatever the
// file's size said when it was opened.
Parsed<std::string> ReadBoundedFile(const std::string& path, std::size_t maxBytes);

// The content of the open descriptor `fd` to its end (a pipe, a terminal),
// refused as "larger than N bytes" once it gives more than `maxBytes`;
// `name` names it in the error. Leaves `fd` open.
Parsed<std::string> ReadBoundedStream(int fd, const std::string& name, std::size_t maxBytes);

}  // namespace tobrin::document
