// Reading a damaged exchange package: a package re-encoded to UTF-8 on the way has no row end the
// reader knows, so every row runs on to the end of the file. The import must refuse it in time
// linear in the file (once it took 104 s for 4 MB on the GUI thread). Measured for 1, 2 and 4 MB
// against the bare reading of the same file line by line; the complexity fit should say O(N).
//
//
// A sound package is imported with memory bounded by its longest row, not by the file: the peak
// resident memory of the import of 50 and 200 MB packages is the counter "peak_MB" (once a
// 200 MB package peaked at 2.3 GB). The 200 MB case takes some minutes and its file as much disk.
//
//   build/bench/bench_exchange [--benchmark_filter=...]
#include "bench/BenchData.h"

#include "exchange/PackageFile.h"
#include "exchange/PackageImport.h"

#include <QApplication>
#include <QFile>

#include <fstream>
#include <string>

namespace {

std::unique_ptr<TDatabase> Db;

// A package in the program's temporary folder, written by `write` into the open file the first
// time it is asked for; its path.
template <typename F> QString PackageFile(const QString& fileName, F&& write)
{
    const QString name = BenchFilePath(fileName);
    if (QFile::exists(name))
        return name;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(name));
    write(f);
    return name;
}

// A package of ORGANIZATIONS rows whose terminators arrived as UTF-8 text, `megabytes` long.
QString DamagedPackage(int megabytes)
{
    return PackageFile(QStringLiteral("damaged%1.pkg").arg(megabytes), [megabytes](QFile& f) {
        f.write("(ORGANIZATIONS(\r\nORG_NO\tORG_NAME\r\n");
        const QByteArray tail =
            QStringLiteral("\tОрганизация с испорченным концом строки</nÑ‹Ðª>\r\n").toUtf8();
        for (int i = 0; f.size() < qint64(megabytes) * 1024 * 1024; ++i)
            f.write(QByteArray::number(1000 + i) + tail);
        f.write("))\r\n=== END-OF-FILE ===\r\n");
    });
}

void DamagedImport(benchmark::State& state)
{
    const QString file = DamagedPackage(int(state.range(0)));
    const TExchangeCatalogue catalogue = DefaultExchangeTables();
    for (auto _ : state) {
        const TImportResult r = ImportExchangeFile(Db.get(), catalogue, QString(), file);
        if (r.Imported)
            state.SkipWithError("a damaged package was imported");
    }
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
    state.SetComplexityN(QFile(file).size());
}

void DamagedBareRead(benchmark::State& state)
{
    const QString file = DamagedPackage(int(state.range(0)));
    for (auto _ : state) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        qint64 lines = 0;
        while (!f.atEnd())
            lines += f.readLine().size() > 0;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
    state.SetComplexityN(QFile(file).size());
}

// A sound package of ORGANIZATIONS rows, `megabytes` long, each row with a long name.
QString SoundPackage(int megabytes)
{
    return PackageFile(QStringLiteral("sound%1.pkg").arg(megabytes), [megabytes](QFile& f) {
        TPackageWriter w(&f);
        w.WriteTableHeader(
            QStringLiteral("ORGANIZATIONS"),
            {QStringLiteral("ORG_NO"), QStringLiteral("ORG_NAME"), QStringLiteral("ORG_ADDRESS1")});
        const QString address =
            QStringLiteral("г. Москва, ул. Большая Полянка, д. 7, стр. 2, офис 14");
        for (int i = 0; f.size() < qint64(megabytes) * 1024 * 1024; ++i)
            w.WriteRow({QString::number(1000 + i), QStringLiteral("Организация номер %1").arg(i),
                        address});
        w.WriteTableEnd();
        w.WriteLine(QStringLiteral("=== END-OF-FILE ==="));
    });
}

// A "Vm..." line of the process's status in MB (Linux; 0 elsewhere): VmHWM the resident peak
// since the last reset, VmRSS the resident size now.
double StatusMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ':', 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// Starts the peak over from the present resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void SoundImportPeak(benchmark::State& state)
{
    const QString file = SoundPackage(int(state.range(0)));
    const TExchangeCatalogue catalogue = DefaultExchangeTables();
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Db->Exec(QStringLiteral("delete from ORGANIZATIONS where ORG_NO >= 1000"));
        ResetPeak();
        before = StatusMb("VmRSS");
        state.ResumeTiming();
        const TImportResult r = ImportExchangeFile(Db.get(), catalogue, QString(), file);
        if (!r.Imported) {
            state.SkipWithError(
                ("a sound package was refused: " + ImportReportText(r).toStdString()).c_str());
            break;
        }
        peak = std::max(peak, StatusMb("VmHWM"));
    }
    state.counters["peak_MB"] = peak;
    state.counters["growth_MB"] = peak - before;
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}

} // namespace

BENCHMARK(SoundImportPeak)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(DamagedImport)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(DamagedBareRead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv)
{
    // Nothing is shown: the program runs where there is no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Db = OpenBenchDatabase(TEngine::SQLite, QStringLiteral("bench_exchange"),
                           QStringLiteral("exchange.db"), QStringLiteral("bench_exchange"));
    RemakeBenchTables(*Db, {QStringLiteral("ORGANIZATIONS")});
    benchmark::RunSpecifiedBenchmarks();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}
