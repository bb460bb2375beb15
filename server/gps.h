// Live tracking of the stand-in server: tables, demo data, endpoints and the
// generated map tiles (routes_gps.cpp, map_tiles.cpp).
#pragma once

#include "http.h"

#include <QDate>

namespace quillmar::server {

class Db;
class Router;

void applyGpsSchema(Db& db);
/// Trackers on most demo cars, two tracking-server connections (one of them
/// unreachable), rules, a few past alerts and commands.
void seedGpsDemo(Db& db, qint64 agencyId, quint64 seed, const QDate& today);
void addGpsRoutes(Router& r);
/// "/control/gps_pin" (one car's state held fixed) and "/control/gps_clock".
void addGpsControlRoutes(Router& r);

/// Whether `path` is one of the generated map tiles ("/tiles/Z/X/Y.png").
bool isTilePath(const QString& path);
/// The PNG of a tile: land, sea, a grid and the main cities; 404 for a bad path.
Reply tileReply(const QString& path);

} // namespace quillmar::server
