#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariant>

// The table of app settings the UI reads and writes (the "app_settings" rows of
// the database): every key with the one default that stands when the key has no
// stored row. Values stay text, as stored; the kind and range say how the pages
// read a value, so that a reader can turn the default into the right type.
namespace AppSettingKeys {

enum class Kind {
    Text,    // any text
    Flag,    // "true" or "false"
    Integer, // a decimal integer, within [minimum, maximum] when the range is set
};

struct Entry
{
    const char *key = nullptr;
    const char *defaultValue = "";
    Kind kind = Kind::Text;
    int minimum = 0;
    int maximum = 0; // minimum == maximum: no range
    // A key family: `key` is a prefix and the rest of the name is free (one
    // row per frame category, for instance).
    bool prefix = false;
    // The default is the deployment's admin PIN (deploymentAdminPin()), not a
    // constant of this table.
    bool deployment = false;

    bool hasRange() const { return minimum != maximum; }
};

// Every entry, in no particular order; keys are unique.
const Entry *begin();
const Entry *end();
int count();

// The entry for a key (an exact key, else the longest prefix family that the
// key starts with); nullptr for a key not in the table.
const Entry *find(const QString &key);

// The default as the reader uses it: bool for flags, int for integers, else text.
QVariant typedDefault(const Entry &entry);

// The default text of a key, as stored values are: the entry's default, the
// deployment's admin PIN for a deployment entry, "" for a key not in the table.
QString defaultText(const QString &key);

// The deployment's default admin PIN: the fallback of the PIN settings and the
// password of staff accounts created or reset without one. A deployment setting
// (deploymentAdminPinSettingKey() in the program's settings store), else the
// shipped PIN. Safe from any thread (it reads a fresh settings object).
QString deploymentAdminPin();
QString deploymentAdminPinSettingKey();

} // namespace AppSettingKeys
