/*
 * Turns names into file stems by replacing characters, and adds part of a digest only when the
 * replacement changed something.
 */
#include "core/filenames.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

constexpr qsizetype nameHashDigits = 8;

} // namespace

QString fileStemFor(const QString& name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString stem = name;
    stem.replace(unsafe, QStringLiteral("_"));
    if (stem == name)
        return stem;
    // Hashes the original name, since several names can share one cleaned form.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return stem + QLatin1Char('.') + QString::fromLatin1(digest.left(nameHashDigits));
}
