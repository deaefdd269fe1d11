#pragma once

// The common framework's application information: one record per process,
// set at launch and refreshed when the preferences change.
//
// Thread-safe: every call takes the record's lock.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

struct CommAppInfo {
    qint64 appID = 0;
    QString appName;
    QString appLocalizedName;
    QString appVersion;
    QString appType;
    QString appLang;
    QString urlHome;
    QString urlSupport;
    QString urlFAQ;
    QString urlForum;
    QString urlProduct;
    QString appImage;
};

class ZTCommonUtils {
public:
    ZTCommonUtils() = delete;

    // A copy of the current record (an empty record before the first init).
    static CommAppInfo appInfo();

    // Called once at launch with the filled record and the main window.
    static void initWithCommAppInfo(const CommAppInfo& info, QObject* parentWindow);

    // Replaces the record, keeping the parent window.
    static void setAppInfo(const CommAppInfo& info);

    // The main window given at launch, or null (after dispose, or before init).
    static QObject* parentWindow();

    // Forgets the record and the window at termination.
    static void dispose();
};

// The rest of the common framework, for callers that include this header only.
#include "shared/CommFeedback.h"
#include "shared/CommLang.h"
#include "shared/CommLog.h"
#include "shared/CommProductInfo.h"
#include "shared/CommUpdate.h"
