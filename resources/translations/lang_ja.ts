<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>CustomPopUpWidget</name>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>FileStatItem</name>
    <message>
        <source>Canceled</source>
        <translation>キャンセル済み</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>File Does Not Exist</source>
        <translation>ファイルが存在しません</translation>
    </message>
</context>
<context>
    <name>UnReadLineCoreItem</name>
    <message>
        <source>Unread Message</source>
        <translation>未読メッセージ</translation>
    </message>
</context>
<context>
    <name>WindowMenuCreator</name>
    <message>
        <source>Window</source>
        <translation>ウインドウ</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>拡大/縮小</translation>
    </message>
    <message>
        <source>Bring All To Front</source>
        <translation>すべてを手前に移動</translation>
    </message>
    <message>
        <source>Parcelora</source>
        <translation>Parcelora</translation>
    </message>
</context>
</TS>
