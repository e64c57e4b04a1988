// Writes the built-in templates into a folder (the program's Templates folder): the catalogue
// with "Plain" (the empty project) and "Split Waveform Views", each with its preview drawn from
// the program's own main window, the split layout saved by the program's project writer.
// Usage: mktemplates <folder>   (runs offscreen)

#include "app/Main.h"
#include "app/Main_templates.h"
#include "app/projectstore.h"
#include "app/templates.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktemplates <folder>\n");
        return 2;
    }
    QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mktemplates: cannot create %s\n", argv[1]);
        return 1;
    }
    folder += u'/';
    kel::TForm1::TOptions o;
    o.StartTimers = false;
    o.WatchUsb = false;
    o.AutoFormShow = false;
    kel::TForm1 form(o);
    kel::TProjectStore store(form);
    form.resize(1280, 720);
    form.show();
    QApplication::processEvents();
    kel::TTemplateCatalogue catalogue(folder);
    const auto add = [&](const char *Name, const char *File, const char *Description) {
        kel::Tplate t;
        t.Name = QString::fromLatin1(Name);
        t.File = QString::fromLatin1(File);
        t.Description = QString::fromLatin1(Description);
        t.Fixed = 1;
        const QImage preview = kel::MakeTemplatePreview(kel::TemplateScreenPicture(form));
        if (preview.isNull() || !preview.save(catalogue.PicturePath(t.File), "jpeg", 100))
            throw std::runtime_error("the preview of " + t.Name.toStdString());
        catalogue.Entries.push_back(t);
    };
    try {
        if (!form.CreateHardware(QStringLiteral("$5A3C1003"), QStringLiteral("1")))
            throw std::runtime_error("no driver");
        // A new project shows the main waveform view alone.
        form.OneWaveView();
        QApplication::processEvents();
        add("Plain", kel::TTemplateCatalogue::PlainFile,
            "An empty project with the main waveform view.");
        form.SplitWaveView();
        QApplication::processEvents();
        QString error;
        // Saved from the hidden form, the template carries no window placement of this tool's
        // own: a project made from it leaves the user's window where it is.
        form.hide();
        const bool saved = store.Save(catalogue.ProjectPath(QStringLiteral("SplitViews")),
                                      kel::TProjectStore::Template, error);
        form.show();
        QApplication::processEvents();
        if (!saved)
            throw std::runtime_error(error.toStdString());
        add("Split Waveform Views", "SplitViews",
            "An empty project with the main and the secondary waveform view one above the "
            "other, for two places of one capture.");
        if (!catalogue.WriteCatalog(true))
            throw std::runtime_error("the catalogue cannot be written");
    } catch (const std::exception &x) {
        std::fprintf(stderr, "mktemplates: %s\n", x.what());
        return 1;
    }
    return 0;
}
