#pragma once
// Runs one of the test probes (a whole program) to its end and checks that it ended cleanly.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

namespace nivo::test {

// Only a guard against a hang; a probe takes a second or two.
inline constexpr int kProbeHangGuardMs = 60000;

// Runs `program` with `args` in `env` (in `workingDirectory`, unless that is empty); fails the
// test unless it exits normally with status 0. Returns what it printed, standard output and
// error together.
inline std::string runProbeToCleanExit(
    const QString& program, const QStringList& args,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    const QString& workingDirectory = {}) {
    QProcess probe;
    probe.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty()) probe.setWorkingDirectory(workingDirectory);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(program, args);
    EXPECT_TRUE(probe.waitForStarted()) << program.toStdString();
    const bool finished = probe.waitForFinished(kProbeHangGuardMs);
    const std::string output = probe.readAll().toStdString();
    if (!finished) probe.kill();
    EXPECT_TRUE(finished) << output;
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(probe.exitCode(), 0) << output;
    return output;
}

}  // namespace nivo::test
