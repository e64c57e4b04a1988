// Line-grid window persistence: column widths, visibility and options, row heights.
#include "windows/kmvlinewin.h"

#include "core/cfgclass.h"

#include <algorithm>

namespace kel {

namespace {

// Builds names such as Col3W or Row7H behind the prefix. Saving and loading both use it, so their
// keys agree.
QString key(const QString &Prefix, const char *Name, int32_t I, const char *Suffix)
{
    return Prefix + QLatin1String(Name) + QString::number(I) + QLatin1String(Suffix);
}

// Sizes from a project are limited, so a damaged value cannot blow up the layout.
int32_t readExtent(const Tcfg &Cfg, const QString &Name, int32_t Default, int32_t Minimum)
{
    // Clamped while still 64-bit, so a huge stored number ends at the limit instead of wrapping
    // when narrowed. The default passes through the same clamp.
    const int64_t v = Cfg.ReadInt64(Name, Default);
    return static_cast<int32_t>(std::clamp<int64_t>(v, Minimum, MaxGridExtent));
}

} // namespace

void Tkmvlineform::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    Tbasekmform::SaveToCfg(Cfg, Prefix);
    for (int32_t i = 0; i < ColCount(); ++i) {
        const TcolDat &c = Columns[i];
        // These flags decide which keys are written, and LoadFromCfg tests the same flags before
        // reading; change both together.
        if (c.sizable)
            Cfg.AddInt64(key(Prefix, "Col", i, "W"), c.width);
        if (c.hideable)
            Cfg.AddBool(key(Prefix, "Col", i, "V"), c.visible);
        if (c.optpersist)
            Cfg.AddInt64(key(Prefix, "Col", i, "R"), c.option);
    }
    if (!UniformRows) {
        Cfg.AddInt64(Prefix + QStringLiteral("RCount"), static_cast<int64_t>(Rows.size()));
        for (int32_t i = FixedRows; i < static_cast<int32_t>(Rows.size()); ++i)
            Cfg.AddInt64(key(Prefix, "Row", i, "H"), Rows[i].height);
    }
}

void Tkmvlineform::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    Tbasekmform::LoadFromCfg(Cfg, Prefix);
    ColUnit = std::max(textWidth(QStringLiteral("W")) + 2, 1);
    DefaultColWidth = ColUnit + 8;
    ResetUnsizedColumns();
    for (int32_t i = 0; i < ColCount(); ++i) {
        TcolDat &c = Columns[i];
        if (c.sizable)
            c.width = readExtent(Cfg, key(Prefix, "Col", i, "W"), c.minwidth, 0);
        if (c.hideable)
            c.visible = Cfg.ReadFlag(key(Prefix, "Col", i, "V"), false);
        // Clamped before the cast: a stored 300 becomes 255, where a bare cast to uint8_t would
        // give 44.
        if (c.optpersist)
            c.option = static_cast<uint8_t>(
                std::clamp<int64_t>(Cfg.ReadInt64(key(Prefix, "Col", i, "R"), 0), 0, 255));
    }
    if (UniformRows) {
        UpdateRowHeightFromFont();
    } else {
        // Fixed rows are skipped, as in SaveToCfg. The minimum of 1 keeps a stored zero or
        // negative height from collapsing a row.
        for (int32_t i = FixedRows; i < static_cast<int32_t>(Rows.size()); ++i)
            Rows[i].height = readExtent(Cfg, key(Prefix, "Row", i, "H"), DefaultRowHeight, 1);
    }
    // The extents are refreshed last, once widths, visibility and row heights hold their loaded
    // values.
    UpdateVerticalRange();
    UpdateColumnExtent();
}

} // namespace kel
