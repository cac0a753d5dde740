#pragma once

#include <QDateTime>
#include <QString>

// One row of the `events` table. A record with id 0 means "no such event".
// The field defaults are what a read falls back to when a stored value is out
// of its accepted range (see DatabaseManager's event reads).
struct EventData
{
    int id = 0;
    QString name;
    QString location;
    QDateTime eventDate;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString captureMode;
    bool digitalProps = false;
    bool beautyFilter = false;
    float beautyIntensity = 0.7f; // 0.0 to 1.0
    QString defaultFilterId;
    QString defaultSkinTone;
    float beautySharpness = 0.5f; // 0.0 to 1.0
    bool watermark = false;
    bool postProcessing = false;
    QString thumbnailPath;
    QString rawPath;
    QString finalPath;
    QString startMessage;
    QString selectedLayout;
    bool autoCut = false;
    int countdownDuration = 3;  // seconds, 0 to 60
    int firstShotCountdown = 3; // seconds, 0 to 60
    int nextShotCountdown = 3;  // seconds, 0 to 60
    int shotInterval = 2000;    // milliseconds, 0 to 60000
    int shootingMode = 0;       // 0 automatic, 1 manual, 2 by template
    int manualPhotoCount = 0;   // 0 to 20
    bool mirrorMode = false;
    bool liveViewOverlay = false;
    QString landingBackground;
    QString modeSelectionBackground;
    bool liveViewBackground = false;
    bool poseGuide = false;
    int defaultDisplayMode = 1; // 1 to 3
};
