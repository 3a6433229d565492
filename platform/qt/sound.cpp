#include "platform/qt/sound.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include "platform/qt/files.h"

namespace kiosk {

namespace {

// Whether a file is a complete RIFF WAVE with a format chunk before its data.
// Qt's sample loader waits for ever on a file that ends early or is no WAVE
// at all, so such a file is never handed to it.
bool complete_wave(const QByteArray& bytes) {
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return false;
  bool format = false;
  for (qsizetype pos = 12; pos + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(pos, 4);
    const qsizetype length = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
    const qsizetype body = pos + 8;
    if (length > bytes.size() - body) return false;
    if (id == "fmt ") format = length >= 16;
    if (id == "data") return format;
    pos = body + length + (length & 1);
  }
  return false;
}

}  // namespace

void QtSound::play(const std::string& wav_path) {
  const QString path = QString::fromStdString(native_path(wav_path));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !complete_wave(file.readAll())) return;
  // One effect per file, kept for the life of the process: destroying an
  // effect waits for Qt's sample loader, which may never finish. Playing an
  // effect again restarts it.
  static auto* effects = new QHash<QString, QSoundEffect*>;
  QSoundEffect*& effect = (*effects)[path];
  if (!effect) {
    effect = new QSoundEffect;
    effect->setSource(QUrl::fromLocalFile(path));
  }
  effect->play();
}

}  // namespace kiosk
