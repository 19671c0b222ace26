// kxArchieverLZH.cpp - the Qt face of the archiver component: text conversions around
// core::Archiver, which binds the library and composes the command lines.
#include "kxArchieverLZH.h"

#include <QLocale>
#include <QWidget>

core::Text toText(const QString &text)
{
    return text.toStdU16String();
}

QString toQString(core::TextView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

core::TextList toTextList(const QStringList &list)
{
    core::TextList texts;
    texts.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &entry : list) {
        texts.push_back(toText(entry));
    }
    return texts;
}

QStringList toQStringList(const core::TextList &list)
{
    QStringList strings;
    strings.reserve(static_cast<qsizetype>(list.size()));
    for (const core::Text &entry : list) {
        strings.push_back(toQString(entry));
    }
    return strings;
}

namespace {

// The owner's native window, made now if it has none yet; asked only once the library has
// loaded, so an unbound instance leaves the owner without one.
std::uintptr_t ownerWindow(QWidget *owner)
{
    return owner != nullptr ? static_cast<std::uintptr_t>(owner->winId()) : 0;
}

} // namespace

TkxArchieverLZH::TkxArchieverLZH(QWidget *AOwner)
    : QObject(AOwner), m_core([AOwner] { return ownerWindow(AOwner); })
{}

TkxArchieverLZH::~TkxArchieverLZH() = default;

QString TkxArchieverLZH::GetVersion()
{
    return toQString(m_core.GetVersion(toText(QLocale().decimalPoint())));
}

bool TkxArchieverLZH::PackFiles(QStringList &SrcPathList, const QString &DestFile, QString &AMsg)
{
    core::TextList list = toTextList(SrcPathList);
    core::Text msg = toText(AMsg);
    const bool result = m_core.PackFiles(list, toText(DestFile), msg);
    SrcPathList = toQStringList(list);
    AMsg = toQString(msg);
    return result;
}

bool TkxArchieverLZH::PackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg)
{
    core::Text msg = toText(AMsg);
    const bool result = m_core.PackFiles(core::TextView(toText(SrcPath)), toText(DestPath), msg);
    AMsg = toQString(msg);
    return result;
}

bool TkxArchieverLZH::UnPackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg)
{
    core::Text msg = toText(AMsg);
    const bool result = m_core.UnPackFiles(toText(SrcPath), toText(DestPath), msg);
    AMsg = toQString(msg);
    return result;
}

bool TkxArchieverLZH::MakeSFX(const QString &SrcPath, const QString &DestPath,
                              const QString &AutoRunFile, QString &AMsg)
{
    core::Text msg = toText(AMsg);
    const bool result = m_core.MakeSFX(toText(SrcPath), toText(DestPath), toText(AutoRunFile), msg);
    AMsg = toQString(msg);
    return result;
}
