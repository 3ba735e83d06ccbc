#include "EDL/playlistmanager.h"

PlaylistManager::PlaylistManager(QObject* parent) : QObject(parent) {}

PlaylistManager::~PlaylistManager() = default;

void PlaylistManager::init() {}
