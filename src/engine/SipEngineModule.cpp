#include "engine/SipEngineModule.h"

#include "engine/SipEngine.h"

#include <QFile>

#include <dlfcn.h>
#include <thread>

namespace {

// The module and the SIP library's many libraries find their symbols among
// themselves first: most of loading them is symbol lookup, which would
// otherwise search every library of the program before reaching theirs.
// The address sanitizer's allocator must stay in front of every library,
// so its builds look up in the usual order.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

}  // namespace

// Never destroyed: the loading thread may still use it while the process
// ends.
SipEngineModule &SipEngineModule::instance()
{
    static SipEngineModule *module = new SipEngineModule;
    return *module;
}

void SipEngineModule::provide(const Provider &provider)
{
    SipEngineModule &module = instance();
    std::lock_guard lock(module.mutex_);
    module.provider_ = provider;
}

void SipEngineModule::loadInBackground(const QByteArrayList &candidates)
{
    {
        std::lock_guard lock(mutex_);
        if (loading_ || provider_.make)
            return;
        loading_ = true;
    }
    std::thread([this, candidates] { load(candidates); }).detach();
}

// The module stays loaded until the process ends. Its code provides itself
// while it is loaded (a static initialiser calls provide()).
void SipEngineModule::load(const QByteArrayList &candidates)
{
    QString error = QStringLiteral("%1 not found").arg(QLatin1String(kFileName));
    for (const QByteArray &path : candidates) {
        if (!QFile::exists(QFile::decodeName(path)))
            continue;
        if (dlopen(path.constData(), kLoadFlags))
            error.clear();
        else
            error = QString::fromLocal8Bit(dlerror());
        break;
    }
    void (*prepare)() = nullptr;
    {
        std::lock_guard lock(mutex_);
        prepare = provider_.prepare;
    }
    if (prepare)
        prepare();
    std::lock_guard lock(mutex_);
    loadError_ = error;
    loading_ = false;
    // Queued to every receiver: posted from here, run on its own thread.
    emit settled();
}

bool SipEngineModule::isSettled() const
{
    std::lock_guard lock(mutex_);
    return !loading_;
}

void SipEngineModule::whenSettled(QObject *receiver, std::function<void()> done)
{
    std::lock_guard lock(mutex_);
    if (loading_)
        connect(this, &SipEngineModule::settled, receiver, std::move(done),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    else
        QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
}

std::unique_ptr<SipEngine> SipEngineModule::make(EventQueue &events, const QString &libraryFolder) const
{
    std::lock_guard lock(mutex_);
    return provider_.make ? std::unique_ptr<SipEngine>(provider_.make(events, libraryFolder)) : nullptr;
}

QString SipEngineModule::loadError() const
{
    std::lock_guard lock(mutex_);
    if (loading_)
        return QStringLiteral("still loading");
    return loadError_.isEmpty() ? QStringLiteral("not loaded") : loadError_;
}
