#pragma once

// Contacts and tasks: the contact editor registered for the contact types and as the reminders'
// window, and the contacts window.

void RegisterContactWindows();
