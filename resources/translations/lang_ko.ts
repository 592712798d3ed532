<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en">
    <context>
        <name>AuthDialog</name>
        <message>
            <source>Proxy Auth Description</source>
            <translation>프록시 서버가 인증을 요구합니다. 프록시 사용자 이름과 비밀번호를 입력하세요.</translation>
        </message>
        <message>
            <source>Submit</source>
            <translation>확인</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
    </context>
    <context>
        <name>CustomPopUpWidget</name>
        <message>
            <source>Yes</source>
            <translation>예</translation>
        </message>
        <message>
            <source>No</source>
            <translation>아니요</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
    </context>
    <context>
        <name>FileStatItem</name>
        <message>
            <source>Canceled</source>
            <translation>취소됨</translation>
        </message>
        <message>
            <source>Failed</source>
            <translation>실패</translation>
        </message>
        <message>
            <source>File Does Not Exist</source>
            <translation>파일이 존재하지 않습니다</translation>
        </message>
    </context>
    <context>
        <name>SendEmptyListView</name>
        <message>
            <source>&lt;font color="#C6C6C6"&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
            <translation>&lt;font color="#C6C6C6"&gt;여기를 클릭하거나 끌어다 놓아&lt;br&gt;파일을 보내세요&lt;/font&gt;</translation>
        </message>
    </context>
    <context>
        <name>SendFileListUnit</name>
        <message>
            <source>Files</source>
            <translation>파일</translation>
        </message>
        <message>
            <source>Folder</source>
            <translation>폴더</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>초기화</translation>
        </message>
        <message>
            <source>%1 is not a file or directory type</source>
            <translation>%1은(는) 파일이나 폴더가 아닙니다</translation>
        </message>
    </context>
    <context>
        <name>SendFileWidget</name>
        <message>
            <source>Accept Now Or It Will Expire Soon!</source>
            <translation>지금 받지 않으면 곧 만료됩니다!</translation>
        </message>
        <message>
            <source>With Comments</source>
            <translation>메시지 함께 보내기</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>보내기</translation>
        </message>
        <message>
            <source>Send Directly</source>
            <translation>바로 보내기</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>알 수 없음</translation>
        </message>
        <message>
            <source>No Files To Send</source>
            <translation>보낼 파일이 없습니다</translation>
        </message>
        <message>
            <source>The Maximum Size For Transfer Is 20GB</source>
            <translation>한 번에 보낼 수 있는 최대 크기는 20GB입니다</translation>
        </message>
        <message>
            <source>Unknown Error</source>
            <translation>알 수 없는 오류</translation>
        </message>
    </context>
    <context>
        <name>SendTotalFile</name>
        <message>
            <source>Total</source>
            <translation>합계</translation>
        </message>
        <message>
            <source>%1 Folders</source>
            <translation>폴더 %1개</translation>
        </message>
        <message>
            <source>%1 Files | %2</source>
            <translation>파일 %1개 | %2</translation>
        </message>
        <message>
            <source>%1 Folders | %2 Files | %3</source>
            <translation>폴더 %1개 | 파일 %2개 | %3</translation>
        </message>
    </context>
    <context>
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>읽지 않은 메시지</translation>
        </message>
    </context>
    <context>
        <name>WaitRecverWidget</name>
        <message>
            <source>Waiting For Receiver</source>
            <translation>받는 사람을 기다리는 중</translation>
        </message>
        <message>
            <source>The Key Has Been Copied To Clipboard!</source>
            <translation>키가 클립보드에 복사되었습니다!</translation>
        </message>
        <message>
            <source>&lt;font color=#000000&gt;Please Let The Receiver Know The 6-Digit Key.&lt;br&gt;&lt;/font&gt;&lt;font color=#929292&gt;After (&lt;/font&gt;&lt;font color=#FF5D48&gt;%1&lt;/font&gt;&lt;font color=#929292&gt;) The 6-Digit Key Will Expire.&lt;/font&gt;</source>
            <translation>&lt;font color=#000000&gt;받는 사람에게 6자리 키를 알려 주세요.&lt;br&gt;&lt;/font&gt;&lt;font color=#929292&gt;(&lt;/font&gt;&lt;font color=#FF5D48&gt;%1&lt;/font&gt;&lt;font color=#929292&gt;) 후에 6자리 키가 만료됩니다.&lt;/font&gt;</translation>
        </message>
        <message>
            <source>unknown Error</source>
            <translation>알 수 없는 오류</translation>
        </message>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>파일 전송을 중지하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>WindowMenuCreator</name>
        <message>
            <source>Window</source>
            <translation>창</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>최소화</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>확대/축소</translation>
        </message>
        <message>
            <source>Bring All To Front</source>
            <translation>모두 앞으로 가져오기</translation>
        </message>
        <message>
            <source>Parcelora</source>
            <translation>Parcelora</translation>
        </message>
    </context>
</TS>
