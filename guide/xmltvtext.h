#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The encodings a guide may declare. Other names are read as UTF-8, whose invalid bytes become
// U+FFFD; these are ASCII-compatible, so the markup reads the same in all of them.
enum class TextEncoding { Utf8, Latin1, Latin9, Windows1252 };

TextEncoding textEncodingNamed(QByteArrayView name);

// Appends `raw` to `out` as UTF-8: transcoded from `encoding`, with the five predefined entities
// and numeric character references replaced (nothing else is expanded). Stops at `limit` bytes of
// `out`, which may then end inside a character (see finishedText()).
void appendXmlText(QByteArray& out, QByteArrayView raw, TextEncoding encoding, qsizetype limit);

// The same for CDATA: transcoded, without entities.
void appendRawText(QByteArray& out, QByteArrayView raw, TextEncoding encoding, qsizetype limit);

// Valid UTF-8 of collected text: a character cut by the limit is dropped, invalid bytes become
// U+FFFD, and white space at both ends is removed.
QByteArray finishedText(QByteArray text);
