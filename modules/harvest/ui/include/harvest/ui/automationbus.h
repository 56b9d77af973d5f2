// The automation service on the session bus: the well-known name
// "org.velrix.EDS.Acquisition", the object "/org/velrix/EDS/Acquisition"
// with the interface "org.velrix.EDS.Acquisition1". It runs only when the
// user allows remote control ("Allow Remote Control" in the user's
// "Acquisition" key), answers only callers of the session's own user, and
// is dispatched on the user-interface thread (the toolkit's GLib loop).
#pragma once

#include <string>

class AutomationService;

inline constexpr const char* kAutomationBusName = "org.velrix.EDS.Acquisition";
inline constexpr const char* kAutomationObjectPath = "/org/velrix/EDS/Acquisition";
inline constexpr const char* kAutomationInterface = "org.velrix.EDS.Acquisition1";

// Whether the user allows other programs to drive the instruments.
bool IsRemoteControlAllowed();
void SetRemoteControlAllowed(bool allowed);

// Connects to the session bus (DBUS_SESSION_BUS_ADDRESS) and exports the
// service; false with the reason when remote control is off or the bus
// cannot be reached. Stopping unexports it and gives up the name.
bool StartAutomationService(std::string* error = nullptr);
void StopAutomationService();
bool IsAutomationServiceRunning();
// Stores whether remote control is allowed and starts or stops the service
// to match at once; false with the reason when it should run but cannot.
bool ApplyRemoteControl(bool allowed, std::string* error = nullptr);
// Whether the last start found the service held by another instance of the
// program (the error said so).
bool IsAutomationServiceHeldElsewhere();
// The service's logic, null when it does not run.
AutomationService* GetAutomationService();
// A run or instrument action ended: its status text reaches the client
// that started it, and the RunCompleted signal goes out.
void AutomationCompleted(const char* text);
// The user whose programs may call; the session's own user unless a test
// sets another.
void SetAutomationAllowedUser(unsigned uid);
