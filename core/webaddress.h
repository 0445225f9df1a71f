#pragma once

#include <QString>

// Whether `address` is fetched over the web rather than read from a file: it starts with
// "http://" or "https://", the scheme in any case, since URL schemes are case-insensitive.
bool isWebAddress(const QString& address);

// A web address that names a host, as the address of a server must.
bool isServerAddress(const QString& address);

// The password a web address carries in itself (the user info's "user:password@", the value of a
// "password" query item as in the playlist links of Xtream panels) apart from the address. The
// address keeps every separator, so that joinAddressPassword() gives back the original exactly.
struct AddressPassword {
    QString address;
    // Empty when the address carries no password.
    QString secret;
};
AddressPassword splitAddressPassword(const QString& address);

// The address that splitAddressPassword() took apart; an address that does not fit the secret
// (changed since) is returned as it is.
QString joinAddressPassword(const QString& address, const QString& secret);
