#pragma once

#include <QString>
#include <QStringList>

namespace KeyringTesting {

// An entry of the program's service read straight from the Secret Service, past the code under
// test; empty when there is none or the read failed. Jobs run one after the other, so this also
// waits for every job started before it.
QString storedValue(const QString& key);

// Removes the program's entries of these sources from the Secret Service, as on a machine where
// they were never stored. Tests of one session share its keyring.
void removeEntriesOf(const QStringList& sourceNames);

} // namespace KeyringTesting
