// Records the backend commands answer. Keys are the native side's own (snake_case), passed through
// unchanged; records the interface only hands on are typed loosely where the native side may add fields.

/** Status of one path, as `stat_files` reports it (an unreadable or missing path has `exists` false). */
export interface FileStat {
  path: string;
  /** Last modification, milliseconds since the Unix epoch. */
  mtime_ms: number;
  size: number;
  exists: boolean;
}

/** One match of a folder search; line and positions count from 1. */
export interface SearchMatch {
  path: string;
  line: number;
  line_text: string;
  column?: number;
  match_start?: number;
  match_end?: number;
}

/** Answer of `search_in_folder`. */
export interface SearchResponse {
  matches: SearchMatch[];
  /** True when the search stopped at the result limit (or was superseded by a newer one). */
  truncated: boolean;
  scanned_files: number;
  /** True when the expression engine's limit ended some line's search early: matches may be missing. */
  incomplete?: boolean;
}

/** The signed-in cloud account as the program keeps it. */
export interface CachedProfile {
  sub: string;
  name: string | null;
  email: string | null;
  picture: string | null;
}

/** One document of the cloud store, as listed. */
export interface CloudDoc {
  doc_key: string;
  rel_path: string;
  /** Hex SHA-256 of the stored text, comparable with `cloudContentSha` of a local file. */
  content_sha: string;
  title?: string;
  rev?: number;
  size_bytes?: number;
  /** Time of the last change, a date-time text for `Date.parse`. */
  updated_at?: string;
}

/** An image a cloud document references: its link as written in the text and the hash of its bytes. */
export interface DocAssetRef {
  ref_path: string;
  sha256: string;
}

/** A downloaded cloud document: its listing fields, its text and its images. */
export interface CloudDocBody extends CloudDoc {
  content: string;
  assets?: DocAssetRef[];
}

/** Answer of the upload commands. */
export interface UploadResult {
  doc_key: string;
  rev: number;
  /** True when the cloud copy already held the same text. */
  unchanged: boolean;
  /** Images the text links that could not be read or stored, left out of the upload. */
  skipped_images?: number;
}

/** Storage allowance of the signed-in user, in bytes; `free_bytes` may be zero or negative when full. */
export interface CloudQuota {
  used_bytes: number;
  limit_bytes: number;
  free_bytes: number;
}

/** Answer of `check_app_update`. */
export interface UpdateInfo {
  current: string;
  latest_version: string;
  download_url: string;
  installer_url: string;
  notes: string;
  mandatory: boolean;
  has_update: boolean;
}
