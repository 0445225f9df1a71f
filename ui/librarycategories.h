#pragma once

#include <QString>

// The category ids of the library's lists in every tab. No catalog gives an id that starts with
// a control character.
namespace LibraryCategories {
inline const QString favourites = QStringLiteral("\x01"
                                                 "favourites");
inline const QString recentlyWatched = QStringLiteral("\x01"
                                                      "recent");
} // namespace LibraryCategories
