#pragma once

// The tables of "history.DB" as an earlier version left them: without the
// columns and the table added since, and with the table dropped since.
inline constexpr const char* OldHistorySchema = R"(
        CREATE TABLE MAIN (ID INTEGER PRIMARY KEY, TYPE INTEGER NOT NULL, TIME INTEGER NOT NULL,
                           RESULT INTEGER NOT NULL, PEERDEV TEXT, RECVPATH TEXT, COMMENT TEXT);
        CREATE TABLE FILE (ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, PATH TEXT NOT NULL,
                           FILESIZE INTEGER NOT NULL, TRANSSIZE INTEGER NOT NULL,
                           RESULT INTEGER NOT NULL, MAINID INTEGER NOT NULL);
        CREATE TABLE SEND24 (ID INTEGER PRIMARY KEY, KEY TEXT NOT NULL, URL TEXT NOT NULL,
                             EXPTIME INTEGER NOT NULL, MAINID INTEGER NOT NULL);
        CREATE TABLE PEERDEVTABLENAME (DEVID TEXT PRIMARY KEY, DEVNAME TEXT, PROFILE TEXT,
                                       OSTYPE TEXT, HASPUSHID INTEGER, LASTUPDATETIME INTEGER,
                                       THUMB BLOB);
        CREATE TABLE NOTIFICATION (ID INTEGER PRIMARY KEY, KEY TEXT NOT NULL,
                                   PROFILE TEXT NOT NULL, PEERDEV TEXT NOT NULL,
                                   SENTTIME INTEGER NOT NULL, EXPIRESTIME INTEGER NOT NULL,
                                   FILECOUNT INTEGER NOT NULL, FILESIZE INTEGER NOT NULL,
                                   COMMENT TEXT, THUMB BLOB);
        CREATE TABLE REMOVEDTDEVTOSEND (DEVID TEXT);
)";
