#pragma once
// What Tallix sets in its environment for itself alone (the shader cache off for a run on a
// nearly full disk) stays Tallix's: a terminal, a file manager, an AI tool or the relaunched
// Tallix would take it for the user's own choice. Every program Tallix starts gets the
// variable as Tallix found it at its start, or not at all when it was unset; every other
// variable, the user's included, is handed on as it is.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

namespace tallix::ChildEnvironment {

// Sets name to value in Tallix's environment for Tallix alone, for as long as its environment
// holds that value. Before other threads read the environment, as for any change of it.
void setForTallixOnly(const QByteArray& name, const QByteArray& value);

// environment as a program Tallix starts gets it: each variable that still holds what Tallix
// set for itself alone goes back to what Tallix found.
QProcessEnvironment forChild(QProcessEnvironment environment);

// Gives process, before its start, its environment (Tallix's own when none was set) as
// forChild makes it. Nothing changes while Tallix set nothing for itself alone.
void applyTo(QProcess& process);

} // namespace tallix::ChildEnvironment
