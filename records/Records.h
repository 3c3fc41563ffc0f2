#pragma once

// The records subsystem: the template pickers, document templates and documents with their
// folders, the document record editor, the RTF document editor and the client card's documents
// page; card entries with their values, attachments and scans, notes and journal entries, the
// data storage and the client card's records page.

// Installs the pickers and the print of RTF templates, registers the windows, the record openers
// and the client card's documents and records pages. Once.
void RegisterRecordsWindows();
