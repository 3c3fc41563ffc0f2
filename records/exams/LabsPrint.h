#pragma once

// The print of an examination list (TLabsQRForm): its report header, then every person with the
// person's parameter values, a page per person on request. Like the client card's print of one
// examination record (TLabQRForm, clients/groups/PatPrint.h), whose value row it shares, it
// prints the parameter value rows (ORDPAS) bound to the examination record by OPA_LAB_NO.

class TReportDocument;

// A4 portrait, 10 mm margins.
TReportDocument BuildLabsReport(double lliNo, bool pagePerPerson);

// The modal preview; false when there is no list.
bool PreviewLabsReport(double lliNo, bool pagePerPerson);

// Registers the client card's "Печать обследования" (the record opener "TLabQRForm").
void RegisterLabPrint();
