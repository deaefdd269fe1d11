/*
 * Stores the fields behind getters and setters that neither check nor convert; a copy is
 * independent of the object it came from.
 */
#pragma once
// What a video-site upload sends: title, visibility, category, description
// and the file. A plain value.

#include <QString>

class UploadVideoMeta {
public:
    QString metaTitle() const { return m_title; }
    void setMetaTitle(const QString& title) { m_title = title; }
    bool metaIsPublic() const { return m_isPublic; }
    void setMetaIsPublic(bool isPublic) { m_isPublic = isPublic; }
    qint32 metaYouTubeCategoryID() const { return m_categoryId; }
    void setMetaYouTubeCategoryID(qint32 id) { m_categoryId = id; }
    QString metaDescription() const { return m_description; }
    void setMetaDescription(const QString& description) { m_description = description; }
    QString metaFileName() const { return m_fileName; }
    void setMetaFileName(const QString& path) { m_fileName = path; }

private:
    QString m_title;
    // Not public until set otherwise, so a caller that leaves the visibility alone does not ask
    // for a public video.
    bool m_isPublic = false;
    // Stays 0 until set; the range is not checked here.
    qint32 m_categoryId = 0;
    QString m_description;
    QString m_fileName;
};
