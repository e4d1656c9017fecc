; Online settings of the program, one section per language: 409 English, 804 Chinese.
[409]
RegisterServirceUrl={site}/Service.asp
SupportEmail=crash-reports@velkorin.example
SMTPServer=127.0.0.1
SMTPAccount=crash-reports
SMTPPassword=
CurrentTarvikVersion=1.0
TarvikReleaseDate=2026-12-01
TarvikHelpUrl={site}/help/index.htm
ReleaseNotes={site}/ReleaseNotes.htm

[804]
RegisterServirceUrl={site}/Service.asp
SupportEmail=crash-reports@velkorin.example
SMTPServer=127.0.0.1
SMTPAccount=crash-reports
SMTPPassword=
CurrentTarvikVersion=1.0
TarvikReleaseDate=2026-12-01
TarvikHelpUrl={site}/zh/help/index.htm
ReleaseNotes={site}/zh/ReleaseNotes.htm
