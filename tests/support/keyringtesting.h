#pragma once

#include <QString>

namespace KeyringTesting {

// An entry of the program's service read straight from the Secret Service, past the code under
// test; empty when there is none or the read failed. Jobs run one after the other, so this also
// waits for every job started before it.
QString storedValue(const QString& key);

} // namespace KeyringTesting
