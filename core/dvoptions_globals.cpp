/*
 * Defines the one shared instance of each option record and of the comparison and SQL formatter
 * settings, all starting zero or empty.
 */
#include "dvoptions.h"

TdvOption AppOption;
TdvPrintOption PrintOption;
TScriptOption ScriptOption;
TAttachOption AttachOption;
TLoadOption LoadOption;
TTrcOption TrcOption;

bool Equrl = false;
bool NotEqurl = false;
bool Only1 = false;
bool Only2 = false;

int Indent = 0;
int ItemReturn = 0;
int ReservePos = 0;
int CommaPos = 0;
int AndPos = 0;
int ReserveTrans = 0;
int ItemTrans = 0;
