#pragma once

#include "platform/exception.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace kel {

// The key/value store through which every persistent object saves and reloads its
// settings: an ordered list of "name=value" lines, duplicates allowed. Name lookups are
// case-insensitive and find the first line of the name; prefix and value comparisons are
// exact. Hierarchy exists only as name prefixes chosen by the callers.
class Tcfg
{
public:
    Tcfg() = default;

    void AddBool(const QString &Name, bool Value);
    void AddInt64(const QString &Name, int64_t Value);
    void AddFloat(const QString &Name, double Value);
    void AddStr(const QString &Name, const QString &Value);
    // Appends the whole stream (from position 0) as two upper-case hex digits per byte.
    void AddStream(const QString &Name, QIODevice &Stream);

    // Delete every line of the name, then append: exactly one line remains, at the end.
    void SetBool(const QString &Name, bool Value);
    void SetInt64(const QString &Name, int64_t Value);
    void SetStr(const QString &Name, const QString &Value);

    void DeleteName(const QString &Name);

    // ReadBool raises EConvertError for a non-empty value that is not an integer; ReadInt64
    // and ReadFloat return Default for a missing, empty or unreadable value.
    bool ReadBool(const QString &Name, bool Default) const;
    // ReadBool that takes Default for a value that is not an integer: for keys read from
    // project and history files, where a damaged value must not stop the load.
    bool ReadFlag(const QString &Name, bool Default) const;
    int64_t ReadInt64(const QString &Name, int64_t Default) const;
    double ReadFloat(const QString &Name, double Default) const;
    // An empty stored value reads as missing.
    QString ReadStr(const QString &Name, const QString &Default) const;
    // Writes the bytes at the stream's current position; false when the value is empty.
    // Raises EConvertError for a pair that is not hexadecimal.
    bool ReadStream(const QString &Name, QIODevice &Stream) const;

    QString FindNameByValue(int64_t Value, const QString &Default) const;
    void ReplaceText(const QString &Find, const QString &Replace, bool IgnoreCase);
    void DeletePrefix(const QString &Prefix);
    void RenamePrefix(const QString &Prefix, int N, int M);
    void ExtractPrefixed(const QString &Prefix, Tcfg &Source, bool Remove);
    void MergePrefixed(const QString &Prefix, Tcfg &Target) const;
    void DeleteNumberedAfter(const QString &Prefix, int N);
    // The numbers n of the lines named Prefix + n + a key (Prefix ignoring case): the
    // numbered entries a section holds, whatever its count says.
    std::set<int64_t> NumberedEntries(const QString &Prefix) const;

    // The raw lines, for the files that write a whole store as one section.
    const QStringList &Lines() const { return m_lines; }
    void AddLine(const QString &Line) { m_lines.append(Line); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    void Clear() { m_lines.clear(); }

    // Text of the floating-point form used for values (15 significant figures).
    static QString FloatToText(double Value);

private:
    // Index of the first line named Name, -1 when none.
    int indexOfName(const QString &Name) const;
    // The value of the first line named Name; null when missing.
    QString valueOf(const QString &Name) const;

    QStringList m_lines;
};

// Raised by TcfgObjList.GetItem for an index outside the list.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// An ordered list of stores that saves itself into one Tcfg as a "Count" line plus
// numbered item lines, and makes item names unique.
class TcfgObjList
{
public:
    // The most items LoadFromCfg makes: an empty item stores no lines, so the stored count
    // is trusted, but a damaged one must not make millions of items.
    static constexpr int MaxLoadItems = 65536;

    explicit TcfgObjList(bool OwnsItems);
    ~TcfgObjList();
    TcfgObjList(const TcfgObjList &) = delete;
    TcfgObjList &operator=(const TcfgObjList &) = delete;

    int Add(Tcfg *Item);
    Tcfg *GetItem(int Index) const;
    int Remove(Tcfg *Item);
    void Delete(int Index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    bool OwnsItems() const { return m_ownsItems; }

    bool IsValueUnused(const QString &Key, const QString &Text) const;
    QString MakeUniqueName(const QString &Key, const QString &Name) const;
    int SaveToCfg(const QString &CountPrefix, const QString &ItemPrefix, Tcfg *Target) const;
    int LoadFromCfg(const QString &CountPrefix, const QString &ItemPrefix, const Tcfg &Source);
    int Duplicate(int Index, const QString &Key);

private:
    // Frees an item that leaves the list when the list owns its items.
    struct TItemRelease
    {
        bool Owns = true;
        void operator()(Tcfg *Item) const
        {
            if (Owns)
                delete Item;
        }
    };

    std::vector<std::unique_ptr<Tcfg, TItemRelease>> m_items;
    bool m_ownsItems;
};

} // namespace kel
