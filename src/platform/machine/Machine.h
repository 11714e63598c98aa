// The control interface of the emulated machine, for test harnesses and for
// users who drive the machine by hand. Everything a harness may change about
// the machine beneath the library is reached through namespace win::machine.
//
// The machine is its folder: the registry and spooler stores, the system
// drive and the desktop log live there, shared by every process that uses
// the same folder and kept between runs. Without $CORVANE_MACHINE_DIR all
// programs of a user share ~/.local/state/corvane/machine; a program or a
// test gets a machine of its own by pointing the variable at a fresh folder
// (it is read on every call). What a control sets in the stores (printers,
// registry facts) is seen by other processes of that machine; what it sets
// in memory (armed faults, held clocks, thread identities, scripted answers)
// holds for the calling process, or the calling thread where its header says
// so.
//
// A failure path is reached by arming a fault: for example
//   win::machine::failNextCalls("RegOpenKeyExW", ERROR_ACCESS_DENIED);
// makes the next RegOpenKeyExW fail as Windows would. FaultPoints.inc lists
// every function that can be armed, grouped by area.
//
// The controls, by header:
//
// - where the machine lives: MachineFolder.h ($CORVANE_MACHINE_DIR, ...);
// - injected failures, "the next call of this function fails with this
//   error": FaultInjection.h, with the functions that can fail listed in
//   FaultPoints.inc;
// - the facts the machine answers with (its Windows version and
//   architecture): EmulatedMachineFacts.h, as defaults; the machine keeps
//   them in its registry, where a test changes them;
// - the emulated Windows installation as one record (kernel version and
//   build, declared compatibility, product type, suite mask, processor,
//   product name): WindowsVersion.h;
// - a machine restart (volatile registry keys vanish, the moves
//   MoveFileExW delayed until reboot are carried out, and whatever else a
//   part of the machine hooks into it): MachineRestart.h;
// - a registry store that runs out of room, as on a full disk:
//   RegistryStoreLimit.h;
// - the monitors of the headless desktop, what modern applications show on
//   them, the cursor and the Start screen: DisplayControl.h;
// - the scripted user of the headless desktop (the answers message boxes and
//   dialogs take before their defaults): DesktopScript.h;
// - the headless desktop's timer clock, its idle wait, dialog base units, the
//   scripted user's hands on windows, what progress bars and the cursor
//   showed, and the process's window station and session: DesktopControl.h;
// - the user's default locale: MachineLocale.h;
// - the user's display language: UiLanguageControl.h;
// - the calling process's command line: CommandLineControl.h;
// - who the calling thread is (SYSTEM, another user, a service account, the
//   anonymous account, a low-integrity thread): ThreadIdentityControl.h;
// - the terminal-services session table: SessionControl.h;
// - the system clock held at a fixed moment: SystemClock.h;
// - the monotonic clock of the performance counter and the tick count, held
//   and moved by hand: PerformanceClock.h;
// - how often the calling thread left its COM apartment:
//   ComApartmentControl.h;
// - the print spooler's local printers and the print execution data of the
//   current process: SpoolerControl.h;
// - the calling thread's log of spooler calls, and reactions run before a
//   named spooler call: SpoolerCallLog.h;
// - the print spooler's jobs (the next job id, what a job spooled,
//   despooling), the filter pipeline's property bag and what a printer
//   device context received: JobControl.h;
// - the code-signing trust: trusted roots, disallowed certificates and the
//   policy's verdicts on files: TrustControl.h;
// - the user's geographical location: GeoLocationControl.h;
// - the machine's product identity (WMI's UUID and identifying number):
//   ProductIdentityControl.h;
// - where telemetry goes (the recorder's log or a loopback listener,
//   platform/telemetry/TelemetryListener.h): TelemetryControl.h;
// - the print spooler's forms database (the forms drivers bring, the
//   built-in set): FormControl.h;
// - the spooler's ports, their monitors and their configuration in the
//   registry: PortControl.h;
// - other machines' print servers, their shared queues and ports, and this
//   machine's connections to them: PrintServerControl.h;
// - the maker's mobile ports and their addresses: MobilePortControl.h;
// - the spooler's printer drivers, staged in the driver store and installed:
//   DriverControl.h.
//
// Library code never calls this interface; only the stand-in reads what it
// sets.
#pragma once

#include "platform/machine/BidiControl.h"
#include "platform/machine/ComApartmentControl.h"
#include "platform/machine/CommandLineControl.h"
#include "platform/machine/DesktopControl.h"
#include "platform/machine/DesktopScript.h"
#include "platform/machine/DisplayControl.h"
#include "platform/machine/DriverControl.h"
#include "platform/machine/EmulatedMachineFacts.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/FormControl.h"
#include "platform/machine/GeoLocationControl.h"
#include "platform/machine/JobControl.h"
#include "platform/machine/MachineFolder.h"
#include "platform/machine/MachineLocale.h"
#include "platform/machine/MachineRestart.h"
#include "platform/machine/MobilePortControl.h"
#include "platform/machine/PerformanceClock.h"
#include "platform/machine/PortControl.h"
#include "platform/machine/PrintServerControl.h"
#include "platform/machine/ProductIdentityControl.h"
#include "platform/machine/RegistryStoreLimit.h"
#include "platform/machine/SessionControl.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/machine/SpoolerControl.h"
#include "platform/machine/SystemClock.h"
#include "platform/machine/TelemetryControl.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/machine/TrustControl.h"
#include "platform/machine/UiLanguageControl.h"
#include "platform/machine/WindowsVersion.h"
#include "platform/machine/WsdDeviceControl.h"
#include "platform/telemetry/TelemetryListener.h"

// Also: process waits that time out at once, so a long time-out branch needs
// no waiting: ProcessWaitControl.h.
#include "platform/machine/ProcessWaitControl.h"
