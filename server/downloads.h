#pragma once

#include <QString>

#include <optional>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace quillmar::server {

class AgencyServer;

/// The canonical path of the file `path` (absolute, or a name inside
/// `folder`) when it is a file lying directly in `folder`, links resolved;
/// nothing otherwise.
std::optional<QString> packageInFolder(const QString& folder, const QString& path);

/// Answers GET "/downloads/NAME": the package of the update on offer, read
/// from the update folder, after the fault rules (status, drop, delay, and the
/// body rules: stall, cut, no Content-Length). 404 otherwise.
void serveDownload(AgencyServer& server, const httplib::Request& req, httplib::Response& res);

} // namespace quillmar::server
