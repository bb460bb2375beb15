// Files uploaded with a record (a car's papers, a fine's notice), kept in the
// agency's folder under a random name.
#pragma once

#include "http.h"

namespace quillmar::server {

/// Checks an uploaded file's type (by its extension, among `kinds`) and that it
/// has content: 422 "invalid_file_type" with `refusal`, or "empty_file".
void checkUpload(const UploadedFile& f, const QStringList& kinds, const QString& refusal);
/// Writes the file under a random name in the agency's folder; answers that name.
QString storeUpload(const Call& c, const UploadedFile& f);

} // namespace quillmar::server
