// Persistence of the analysis window's look: font, tool strip, hints, link group and
// centre time, every key under the caller's prefix.
#include "windows/kmdockwin.h"

#include "core/cfgclass.h"

#include <algorithm>

namespace kel {

// The style goes out as a count plus numbered codes, 0 for bold and 1 for italic. A bold italic
// font gives FontStylenum 2, FontStyle0 0 and FontStyle1 1; an italic one gives FontStylenum 1 and
// FontStyle0 1.
void Tbasekmform::SaveToCfg(Tcfg &Cfg, const QString &Prefix)
{
    const QFont f = font();
    Cfg.AddStr(Prefix + QStringLiteral("FontName"), FFontName);
    Cfg.AddInt64(Prefix + QStringLiteral("FontSize"), f.pointSize());
    std::vector<int> styles;
    if (f.bold())
        styles.push_back(0);
    if (f.italic())
        styles.push_back(1);
    Cfg.AddInt64(Prefix + QStringLiteral("FontStylenum"), static_cast<int64_t>(styles.size()));
    for (size_t i = 0; i < styles.size(); ++i)
        Cfg.AddInt64(Prefix + QStringLiteral("FontStyle") + QString::number(i), styles[i]);
    Cfg.SetBool(Prefix + QStringLiteral("Autobar"), Autobar);
    Cfg.SetInt64(Prefix + QStringLiteral("Baralign"), Baralign);
    Cfg.SetBool(Prefix + QStringLiteral("BarHide"), BarHide);
    // The key holds ShowHints as it is, not its negation, and LoadFromCfg reads it in the same
    // sense; both ends must change together.
    Cfg.SetBool(Prefix + QStringLiteral("noHints"), ShowHints);
    if (linkable)
        Cfg.AddInt64(Prefix + QStringLiteral("linkgroup"), FLinkGroup);
    Cfg.AddInt64(Prefix + QStringLiteral("centertime"), FCenterTime);
}

void Tbasekmform::LoadFontFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    const QString name = Cfg.ReadStr(Prefix + QStringLiteral("FontName"), QStringLiteral("Arial"));
    // A damaged size falls back to the default instead of an unusable font.
    int64_t size = Cfg.ReadInt64(Prefix + QStringLiteral("FontSize"), 8);
    if (size < 1 || size > 200)
        size = 8;
    // The clamp keeps a damaged count from running a long loop; a missing count means neither bold
    // nor italic.
    const int64_t count =
        std::clamp<int64_t>(Cfg.ReadInt64(Prefix + QStringLiteral("FontStylenum"), 0), 0, 4);
    bool bold = false, italic = false;
    for (int64_t i = 0; i < count; ++i) {
        // A missing entry reads as -1, which matches no style, so gaps and unknown codes are
        // skipped.
        const int64_t style =
            Cfg.ReadInt64(Prefix + QStringLiteral("FontStyle") + QString::number(i), -1);
        if (style == 0)
            bold = true;
        else if (style == 1)
            italic = true;
    }
    SetWindowFont(name, static_cast<int>(size), bold, italic);
}

void Tbasekmform::LoadFromCfg(const Tcfg &Cfg, const QString &Prefix)
{
    LoadFontFromCfg(Cfg, Prefix);
    Autobar = Cfg.ReadFlag(Prefix + QStringLiteral("Autobar"), Autobar);
    // Clamped before the narrowing cast, so a stored 300 becomes 255 instead of wrapping to 44.
    Baralign = static_cast<uint8_t>(
        std::clamp<int64_t>(Cfg.ReadInt64(Prefix + QStringLiteral("Baralign"), Baralign), 0, 255));
    BarHide = Cfg.ReadFlag(Prefix + QStringLiteral("BarHide"), false);
    ShowHints = Cfg.ReadFlag(Prefix + QStringLiteral("noHints"), true);
    if (linkable) {
        const int64_t group = Cfg.ReadInt64(Prefix + QStringLiteral("linkgroup"), FLinkGroup);
        // A group that does not fit 32 bits is ignored and the current one stays. A valid one goes
        // through SetLinkGroup instead of being stored directly.
        if (group >= INT32_MIN && group <= INT32_MAX)
            SetLinkGroup(static_cast<int32_t>(group));
    }
    // Stored directly: neither the link group is told nor a repaint requested.
    FCenterTime = Cfg.ReadInt64(Prefix + QStringLiteral("centertime"), FCenterTime);
}

} // namespace kel
